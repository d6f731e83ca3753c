// The wizard as the driver's scenarios see it: its pages and common steps.
#include "wizard.h"

#include <ctype.h>

#include "version.h"

std::string fixtures, work;
WizardFonts fonts;

namespace {
// Indexed by Page, so the order must match that enum.
const char* const kPageNames[] = {"Welcome", "Destination", "Extracting", "Complete"};
}  // namespace

std::string Fixture(const std::string& name) { return fixtures + "\\" + name; }

// Tells pages apart by which controls exist, since pages share identifiers: kInfo alone would not
// tell Welcome from Destination, whose folder edit has it too.
bool OnPage(HWND main, Page page) {
  switch (page) {
    case kWelcome: return DialogItem(main, kInfo) && DialogItem(main, kNext) && !DialogItem(main, kBack);
    case kDestination: return DialogItem(main, kBrowse) != 0;
    case kExtracting: return DialogItem(main, kStatus) != 0;
    // Finish has the identifier of Cancel and, unlike every Cancel, is the
    // default button. (Its text is not asked for: that would make the wizard
    // answer a message while it works.)
    case kComplete: {
      HWND finish = DialogItem(main, kCancel);
      return finish && (Style(finish) & BS_DEFPUSHBUTTON) && !DialogItem(main, kNext);
    }
  }
  return false;
}

bool WaitPage(Package& package, Page page, int timeoutMs, int settleMs) {
  Trace("waiting up to %d ms for the %s page of process %lu", timeoutMs, kPageNames[page],
        package.process.dwProcessId);
  // The unsigned subtraction below stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
  // is 32 ms.
  DWORD start = GetTickCount();
  while (!OnPage(package.main, page)) {
    // A package that has ended fails the wait at once instead of using up the timeout.
    if ((int)(GetTickCount() - start) > timeoutMs || HasEnded(package, 0)) {
      const char* shown = "no page";
      // Looks afresh for the failure message; if several pages match, the last one is named.
      for (int other = kWelcome; other <= kComplete; other++)
        if (OnPage(package.main, (Page)other)) shown = kPageNames[other];
      Fail("the %s page did not appear within %d ms: the main window shows %s; %s", kPageNames[page],
           timeoutMs, shown, DescribePackage(package).c_str());
      return false;
    }
    Sleep(timeoutMs > 60000 ? 10 : 20);
  }
  Sleep(settleMs);
  return true;
}

int Centered(HWND window, HFONT font, const std::string& text) {
  RECT client;
  GetClientRect(window, &client);
  // A client rectangle starts at 0, so right is its width. The division drops a half pixel: 497
  // wide with text of 200 gives 148.
  return (client.right - TextExtent(font, text).cx) / 2;
}

void EnterDestination(HWND main, const std::string& folder) {
  SetText(DialogItem(main, kInfo), folder);
}

void ExtractTo(Package& package, const std::string& folder) {
  EnterDestination(package.main, folder);
  // Returns without waiting for the next page; that is left to the caller, with WaitPage.
  ClickId(package.main, kNext);
}

void ExpectExit(Package& package, const char* what) {
  int code = WaitExit(package);
  EXPECT(code == 1, "%s: exit code %d, expected 1", what, code);
}

std::string LogHeader(const std::string& package, const std::string& destination, const std::string& switches) {
  // KSFX_VERSION must be a string literal, as it is joined to its neighbours at compile time.
  return "run: TIME, package " + package + ", destination " + destination + ", switches " + switches +
         ", ksfx " KSFX_VERSION "\r\n";
}

std::string LogWithoutTimes(const std::string& path) {
  std::string log = ReadText(path);
  // A 0 stands for any digit; every other character must match itself.
  const std::string shape = "0000-00-00 00:00:00";
  for (size_t line = 0; line < log.size();) {
    size_t time = line + 5;
    // The length test keeps the loop below from reading past the end of a log cut off within a
    // time.
    bool written = log.compare(line, 5, "run: ") == 0 && log.size() >= time + shape.size();
    for (size_t i = 0; written && i < shape.size(); i++)
      written = shape[i] == '0' ? isdigit((unsigned char)log[time + i]) != 0 : log[time + i] == shape[i];
    // Shortens the log by 15 characters after line, so line stays valid and the search for the
    // line's end must come after this.
    if (written) log.replace(time, shape.size(), "TIME");
    size_t end = log.find('\n', line);
    if (end == std::string::npos) break;
    line = end + 1;
  }
  return log;
}
