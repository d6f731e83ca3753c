// The end-to-end scenarios: each starts a package prepared by run_e2e.py,
// drives the wizard like a user would and checks what it shows and leaves.
//
// Usage: e2e-driver SCENARIO FIXTURES WORK. FIXTURES holds the packages and
// the expectations written beside them; WORK is an empty folder (also mapped
// as drive W:) for this scenario's files. Exit code 0 when every check held.
#include <stdio.h>
#include <string.h>

#include <functional>
#include <map>
#include <sstream>

#include "driver.h"

namespace {

std::string fixtures, work;
WizardFonts fonts;

const char kTitle[] = "Kestrune Self-Extracting Archive";
const char kPassword[] = "kestrune";

// Control identifiers of the wizard's pages and of its dialogs.
enum {
  kBack = 100, kNext = 101, kCancel = 102, kInfo = 103, kFrame = 104, kStatus = 106, kBrowse = 109,
  kAbortCancel = 108, kAbortContinue = 109, kPromptEdit = 111, kPromptText = 112,
  kYes = 113, kYesToAll = 114, kNo = 115,
};

std::string Fixture(const std::string& name) { return fixtures + "\\" + name; }

// Copies a fixture package into folder (made fresh) and starts it there.
bool StartIn(Package& package, const std::string& fixture, const std::string& folder,
             const std::string& name = "setup.exe") {
  FreshFolder(folder);
  if (!CopyInto(Fixture(fixture), folder, name)) Fail("cannot copy %s", fixture.c_str());
  return Start(package, folder + "\\" + name, folder);
}

// The page on screen, told by its controls.
enum Page { kWelcome, kDestination, kExtracting, kComplete };
const char* const kPageNames[] = {"Welcome", "Destination", "Extracting", "Complete"};

bool OnPage(HWND main, Page page) {
  switch (page) {
    case kWelcome: return GetDlgItem(main, kNext) && !GetDlgItem(main, kBack);
    case kDestination: return GetDlgItem(main, kBack) != 0;
    case kExtracting: return GetDlgItem(main, kFrame) != 0;
    case kComplete: {
      HWND finish = GetDlgItem(main, kCancel);
      return finish && Text(finish) == "Finish";
    }
  }
  return false;
}

bool WaitPage(Package& package, Page page, int timeoutMs = 20000) {
  DWORD start = GetTickCount();
  while (!OnPage(package.main, page)) {
    if ((int)(GetTickCount() - start) > timeoutMs || HasEnded(package, 0)) {
      Fail("the %s page did not appear", kPageNames[page]);
      return false;
    }
    Sleep(20);
  }
  Sleep(150);  // let the page paint
  return true;
}

// One control of a page as the wizard creates it.
struct ControlSpec {
  int id;
  const char* className;
  std::string text;  // compared unless "*"
  DWORD style;       // WS_CHILD | WS_VISIBLE are added
  DWORD exStyle;
  int x, y, width, height;
};

void CheckControls(HWND parent, const char* where, const std::vector<ControlSpec>& specs) {
  std::vector<HWND> children;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
  EXPECT(children.size() == specs.size(), "%s: %d controls, expected %d", where,
         (int)children.size(), (int)specs.size());
  for (size_t i = 0; i < specs.size() && i < children.size(); i++) {
    const ControlSpec& s = specs[i];
    HWND c = children[i];
    int id = GetDlgCtrlID(c);
    EXPECT(id == s.id, "%s: control %d has id %d, expected %d (creation order)", where, (int)i, id,
           s.id);
    EXPECT(_stricmp(ClassName(c).c_str(), s.className) == 0, "%s: control %d is a %s, not %s",
           where, s.id, ClassName(c).c_str(), s.className);
    if (s.text != "*")
      EXPECT(Text(c) == s.text, "%s: control %d says \"%s\", expected \"%s\"", where, s.id,
             Text(c).c_str(), s.text.c_str());
    DWORD style = WS_CHILD | WS_VISIBLE | s.style;
    EXPECT(Style(c) == style, "%s: control %d style %08lx, expected %08lx", where, s.id, Style(c),
           style);
    EXPECT(ExStyle(c) == s.exStyle, "%s: control %d extended style %08lx, expected %08lx", where,
           s.id, ExStyle(c), s.exStyle);
    RECT r = PlaceInParent(c);
    EXPECT(r.left == s.x && r.top == s.y && r.right - r.left == s.width &&
               r.bottom - r.top == s.height,
           "%s: control %d at %ld,%ld size %ldx%ld, expected %d,%d size %dx%d", where, s.id, r.left,
           r.top, r.right - r.left, r.bottom - r.top, s.x, s.y, s.width, s.height);
  }
}

const DWORD kButton = WS_TABSTOP;
const DWORD kDefault = WS_TABSTOP | BS_DEFPUSHBUTTON;

void CheckWelcome(HWND main, const std::string& description) {
  int t = fonts.titleHeight, b = fonts.bodyHeight;
  CheckControls(main, "Welcome", {
      {kNext, "Button", "Next >", kDefault, 0, 210, 170, 100, 22},
      {kCancel, "Button", "Cancel", kButton, 0, 320, 170, 100, 22},
      {kInfo, "Edit", description,
       WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY, WS_EX_CLIENTEDGE, 10,
       t + 15, 410, 131 - 2 * b - t},
  });
}

void CheckDestination(HWND main, const std::string& destination) {
  int row = fonts.titleHeight + fonts.bodyHeight;
  CheckControls(main, "Destination", {
      {kBack, "Button", "< Back", kButton, 0, 100, 170, 100, 22},
      {kNext, "Button", "Next >", kDefault, 0, 210, 170, 100, 22},
      {kCancel, "Button", "Cancel", kButton, 0, 320, 170, 100, 22},
      {kInfo, "Edit", destination, WS_BORDER, WS_EX_CLIENTEDGE, 16, row + 28, 300, 24},
      {kBrowse, "Button", "Browse", kButton, 0, 326, row + 29, 80, 22},
  });
}

void CheckExtracting(HWND main) {
  CheckControls(main, "Extracting", {
      {kCancel, "Button", "Cancel", kButton, 0, 320, 170, 100, 22},
      {kFrame, "Static", "", WS_DLGFRAME | SS_BLACKFRAME, 0, 10, 169, 300, 24},
      {kStatus, "Static", "*", SS_LEFTNOWORDWRAP, WS_EX_CLIENTEDGE, 10, 110, 410, 24},
  });
}

void CheckComplete(HWND main) {
  CheckControls(main, "Complete", {{kCancel, "Button", "Finish", kDefault, 0, 320, 170, 100, 22}});
}

int Centered(HFONT font, const std::string& text) {
  return (430 - TextExtent(font, text).cx) / 2;
}

// A painted text, and (so that the check itself is known to see) that a
// different text at the same place is not what the screen shows.
void ExpectPainted(HWND main, HFONT font, const std::string& text, int x, int y) {
  EXPECT(ShowsText(main, font, text, x, y), "the window does not show \"%s\" at %d,%d",
         text.c_str(), x, y);
  std::string other = text + "!";
  EXPECT(!ShowsText(main, font, other.substr(1), x, y), "the pixel check cannot tell texts apart");
}

void ExpectCenteredText(HWND main, HFONT font, const std::string& text, int y) {
  ExpectPainted(main, font, text, Centered(font, text), y);
}

void CheckMainWindow(HWND main) {
  EXPECT(ClassName(main) == kTitle, "main window class \"%s\"", ClassName(main).c_str());
  DWORD frame = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  EXPECT((Style(main) & frame) == (WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME),
         "main window style %08lx", Style(main));
  RECT client, outer;
  GetClientRect(main, &client);
  GetWindowRect(main, &outer);
  EXPECT(client.right == 430 && client.bottom == 200, "client area %ldx%ld", client.right,
         client.bottom);
  int x = (GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) - (outer.bottom - outer.top)) / 2;
  EXPECT(outer.left == x && outer.top == y, "window at %ld,%ld, not centred at %d,%d", outer.left,
         outer.top, x, y);
  // The thick frame cannot be dragged: its border answers "nowhere".
  LRESULT hit = SendMessageA(main, WM_NCHITTEST, 0, MAKELPARAM(outer.right - 1, outer.bottom - 1));
  EXPECT(hit == HTNOWHERE, "the frame's corner answers hit-test %ld", (long)hit);
}

// Lines of a fixture's expectation file, split at tabs.
std::vector<std::vector<std::string>> ReadTable(const std::string& name) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(ReadText(Fixture(name)));
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::vector<std::string> fields;
    std::istringstream parts(line);
    std::string field;
    while (std::getline(parts, field, '\t')) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

// Every file of a payload list (name, DOS attributes, DOS date, DOS time) is
// below folder with the payload's bytes, attributes and modification time.
void CheckExtracted(const std::string& list, const std::string& payload, const std::string& folder) {
  for (auto& row : ReadTable(list)) {
    std::string name = row[0], path = folder + "\\" + name;
    EXPECT(ReadText(path) == ReadText(payload + "\\" + name), "%s: content differs or missing",
           path.c_str());
    DWORD attributes = GetFileAttributesA(path.c_str());
    DWORD expected = strtoul(row[1].c_str(), 0, 0);
    EXPECT((attributes & 0x27) == (expected & 0x27), "%s: attributes %lx, expected %lx",
           path.c_str(), attributes, expected);
    FILETIME local, utc, written;
    DosDateTimeToFileTime((WORD)strtoul(row[2].c_str(), 0, 0), (WORD)strtoul(row[3].c_str(), 0, 0),
                          &local);
    LocalFileTimeToFileTime(&local, &utc);
    HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, OPEN_EXISTING,
                              0, 0);
    GetFileTime(file, 0, 0, &written);
    CloseHandle(file);
    EXPECT(CompareFileTime(&utc, &written) == 0, "%s: modification time differs", path.c_str());
  }
}

// Types a folder into the destination edit (as a paste would: the edit does
// not scroll, so typing stops at its visible width).
void EnterDestination(HWND main, const std::string& folder) {
  SetText(GetDlgItem(main, kInfo), folder);
}

// Answers the missing-folder question that a Next on the Destination page
// asks, expecting its text.
void AnswerCreateFolder(Package& package, const std::string& folder, int answer) {
  HWND box = WaitDialog(package, "Destination Folder");
  if (!box) return Fail("no \"Destination Folder\" question for %s", folder.c_str());
  std::string text = "The folder " + folder + " does not exist.  Would you like to create it?";
  EXPECT(MessageText(box) == text, "question says \"%s\"", MessageText(box).c_str());
  ClickId(box, answer);
}

void ExpectExit(Package& package, const char* what) {
  int code = WaitExit(package);
  EXPECT(code == 1, "%s: exit code %d, expected 1", what, code);
}

// Presses Next on the Destination page after entering folder, which exists.
void ExtractTo(Package& package, const std::string& folder) {
  EnterDestination(package.main, folder);
  ClickId(package.main, kNext);
}

// From Welcome through Destination into an existing folder.
void RunTo(Package& package, const std::string& folder) {
  if (!WaitPage(package, kWelcome)) return;
  ClickId(package.main, kNext);
  if (!WaitPage(package, kDestination)) return;
  ExtractTo(package, folder);
}

bool WaitFile(const std::string& path, int timeoutMs) {
  for (DWORD start = GetTickCount(); (int)(GetTickCount() - start) < timeoutMs; Sleep(50))
    if (FileExists(path)) return true;
  return false;
}

// Scenarios ------------------------------------------------------------------

void FullRun() {
  Package p;
  if (!StartIn(p, "full.exe", work + "\\pkg")) return;
  if (!WaitPage(p, kWelcome)) return;
  CheckMainWindow(p.main);
  CheckWelcome(p.main, ReadText(Fixture("full.description")));
  std::string summary = ReadText(Fixture("full.summary"));
  int summaryTop = 158 - TextExtent(fonts.body, summary).cy;
  ExpectCenteredText(p.main, fonts.body, summary, summaryTop);
  std::string hint = "Click 'Next' below to select the target directory";
  ExpectCenteredText(p.main, fonts.body, hint, summaryTop - TextExtent(fonts.body, hint).cy - 8);
  ExpectCenteredText(p.main, fonts.title, "Kestrune Full Run", 10);

  ClickId(p.main, kNext);
  if (!WaitPage(p, kDestination)) return;
  char temp[MAX_PATH] = "";
  GetEnvironmentVariableA("TEMP", temp, sizeof temp);
  CheckDestination(p.main, temp);
  int h = TextExtent(fonts.body, "Click 'Next' below to extract the files from the archive").cy;
  ExpectCenteredText(p.main, fonts.title, "Destination Directory", 10);
  ExpectPainted(p.main, fonts.body, "displayed above, enter the new directory name and its full path.",
                16, 154 - h);

  std::string destination = work + "\\out\\deep\\er";
  EnterDestination(p.main, destination);
  ClickId(p.main, kNext);
  AnswerCreateFolder(p, destination, IDYES);

  if (HWND prompt = WaitDialog(p, kTitle, 20000)) {
    TypeText(GetDlgItem(prompt, kPromptEdit), kPassword);
    ClickId(prompt, IDOK);
  } else {
    Fail("no password prompt");
  }
  if (!WaitPage(p, kComplete)) return;
  CheckComplete(p.main);
  ExpectCenteredText(p.main, fonts.title, "Extraction Complete", 10);
  ExpectCenteredText(p.main, fonts.body, "Packaged with Kestrune SFX.", 140);
  CheckExtracted("full.list", Fixture("full"), destination);
  ClickId(p.main, kCancel);
  ExpectExit(p, "Finish");
  EXPECT(WaitFile(destination + "\\launched.txt", 15000),
         "Finish did not open marker.exe in the destination");
  EXPECT(ReadText(destination + "\\launched.txt") == destination,
         "marker.exe ran in \"%s\", not the destination",
         ReadText(destination + "\\launched.txt").c_str());
}

const std::map<std::string, std::function<void()>> kScenarios = {
    {"full-run", FullRun},
};

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, 0, _IONBF, 0);
  if (argc != 4 || !kScenarios.count(argv[1])) {
    printf("usage: e2e-driver SCENARIO FIXTURES WORK; scenarios:");
    for (auto& s : kScenarios) printf(" %s", s.first.c_str());
    printf("\n");
    return 2;
  }
  fixtures = argv[2];
  work = argv[3];
  fonts = MakeWizardFonts();
  kScenarios.at(argv[1])();
  EndLeftovers();
  return FailureCount() ? 1 : 0;
}
