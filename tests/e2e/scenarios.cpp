// The end-to-end scenarios: each starts a package prepared by run_e2e.py,
// drives the wizard like a user would and checks what it shows and leaves.
#include <string.h>

#include <map>
#include <sstream>

#include "scenarios.h"
#include "wizard.h"

namespace {

const char kTitle[] = "Kestrune Self-Extracting Archive";
const char kPassword[] = "kestrune";

// Copies a fixture package into folder (made fresh) and starts it there.
bool StartIn(Package& package, const std::string& fixture, const std::string& folder,
             const std::string& name = "setup.exe") {
  Trace("package %s", fixture.c_str());
  FreshFolder(folder);
  if (!CopyInto(Fixture(fixture), folder, name)) Fail("cannot copy %s", fixture.c_str());
  return Start(package, folder + "\\" + name, folder);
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
      // The system adds the window edge to every window with a dialog frame.
      {kFrame, "Static", "", WS_DLGFRAME | SS_BLACKFRAME, WS_EX_WINDOWEDGE, 10, 169, 300, 24},
      {kStatus, "Static", "*", SS_LEFTNOWORDWRAP, WS_EX_CLIENTEDGE, 10, 110, 410, 24},
  });
}

void CheckComplete(HWND main) {
  CheckControls(main, "Complete", {{kCancel, "Button", "Finish", kDefault, 0, 320, 170, 100, 22}});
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
  ExpectPainted(main, font, text, Centered(main, font, text), y);
}

// The Welcome page's summary line of a fixture package, as painted.
void ExpectSummary(HWND main, const std::string& fixture) {
  std::string summary = ReadText(Fixture(fixture + ".summary"));
  ExpectCenteredText(main, fonts.body, summary, 158 - TextExtent(fonts.body, summary).cy);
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
    EXPECT((attributes & 0x07) == (expected & 0x07), "%s: attributes %lx, expected %lx",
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

// Answers the missing-folder question that a Next on the Destination page
// asks, expecting its text.
void AnswerCreateFolder(Package& package, const std::string& folder, int answer) {
  HWND box = WaitDialog(package, "Destination Folder");
  if (!box) return Fail("no \"Destination Folder\" question for %s", folder.c_str());
  std::string text = "The folder " + folder + " does not exist.  Would you like to create it?";
  EXPECT(MessageText(box) == text, "question says \"%s\"", MessageText(box).c_str());
  ClickId(box, answer);
}

// From Welcome through Destination into an existing folder.
void RunTo(Package& package, const std::string& folder) {
  if (!WaitPage(package, kWelcome)) return;
  ClickId(package.main, kNext);
  if (!WaitPage(package, kDestination)) return;
  ExtractTo(package, folder);
}

// Starts a fixture package in WORK\pkg and takes it to an extraction into
// folder, which exists. False when it did not start.
bool RunPackageTo(Package& package, const std::string& fixture, const std::string& folder) {
  if (!StartIn(package, fixture, work + "\\pkg")) return false;
  RunTo(package, folder);
  return true;
}

// Scenarios ------------------------------------------------------------------

void FullRun() {
  Package p;
  if (!StartIn(p, "full.exe", work + "\\pkg")) return;
  if (!WaitPage(p, kWelcome)) return;
  CheckMainWindow(p.main);
  CheckWelcome(p.main, ReadText(Fixture("full.description")));
  ExpectSummary(p.main, "full");
  std::string summary = ReadText(Fixture("full.summary"));
  int summaryTop = 158 - TextExtent(fonts.body, summary).cy;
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
    TypeText(DialogItem(prompt, kPromptEdit), kPassword);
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

// The manifest, icon and dialogs of the stub, read as resources.
void Manifest() {
  HMODULE stub = LoadLibraryExA(Fixture("stub.exe").c_str(), 0, LOAD_LIBRARY_AS_DATAFILE);
  if (!stub) return Fail("cannot load the stub as data");
  HRSRC found = FindResourceA(stub, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
  EXPECT(found, "no manifest (type 24, id 1)");
  if (found) {
    const char* text = (const char*)LockResource(LoadResource(stub, found));
    std::string manifest(text, SizeofResource(stub, found));
    EXPECT(manifest.find("requestedExecutionLevel level=\"asInvoker\"") != std::string::npos,
           "the manifest does not ask for asInvoker");
    for (const char* os : {"35138b9a-5d96-4fbd-8e2d-a2440225f93a", "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38",
                           "1f676c76-80e1-4239-95bb-83d0f6d0da78", "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"})
      EXPECT(manifest.find(os) != std::string::npos, "the manifest lacks supportedOS %s", os);
    EXPECT(manifest.find("dpiAware") == std::string::npos, "the manifest declares DPI awareness");
  }
  // The icon group: one 32 x 32 image of 16 colours.
  HRSRC group = FindResourceA(stub, MAKEINTRESOURCEA(100), RT_GROUP_ICON);
  EXPECT(group, "no icon 100");
  if (group) {
    const BYTE* dir = (const BYTE*)LockResource(LoadResource(stub, group));
    EXPECT(dir[4] == 1 && dir[6] == 32 && dir[7] == 32 && dir[8] == 16,
           "icon 100 is not one 32 x 32 image of 16 colours");
  }
  for (int dialog : {107, 108, 110, 120})
    EXPECT(FindResourceA(stub, MAKEINTRESOURCEA(dialog), RT_DIALOG), "no dialog %d", dialog);
  FreeLibrary(stub);
}

// Controls of a dialog, in tab order, with their texts and styles.
struct DialogControl {
  int id;
  const char* className;
  const char* text;  // 0: not compared
  DWORD style;       // WS_CHILD | WS_VISIBLE are added
};

void CheckDialog(HWND dialog, const char* where, const std::vector<DialogControl>& specs) {
  EXPECT(!(Style(dialog) & WS_SYSMENU), "%s: has a system menu and close box", where);
  std::vector<HWND> children;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
  EXPECT(children.size() == specs.size(), "%s: %d controls, expected %d", where,
         (int)children.size(), (int)specs.size());
  for (size_t i = 0; i < specs.size() && i < children.size(); i++) {
    HWND c = children[i];
    const DialogControl& s = specs[i];
    EXPECT(GetDlgCtrlID(c) == s.id || (s.id == -1 && GetDlgCtrlID(c) == 0xFFFF),
           "%s: control %d has id %d, expected %d", where, (int)i, GetDlgCtrlID(c), s.id);
    EXPECT(_stricmp(ClassName(c).c_str(), s.className) == 0, "%s: control %d is a %s", where, s.id,
           ClassName(c).c_str());
    if (s.text)
      EXPECT(Text(c) == s.text, "%s: control %d says \"%s\"", where, s.id, Text(c).c_str());
    // The dialog manager draws a bordered edit with a sunken client edge.
    DWORD style = WS_CHILD | WS_VISIBLE | (s.style & ~WS_BORDER);
    EXPECT((Style(c) & style) == style, "%s: control %d style %08lx lacks %08lx", where, s.id,
           Style(c), style);
    if (s.style & WS_BORDER)
      EXPECT((Style(c) & WS_BORDER) || (ExStyle(c) & WS_EX_CLIENTEDGE), "%s: control %d has no border",
             where, s.id);
  }
}

const DWORD kTextStyle = WS_GROUP | SS_LEFT;

// Presses Next on the Destination page for folder; the answer to the
// missing-folder question, when one is expected, is Yes.
void AcceptNewFolder(Package& p, const std::string& folder) {
  EnterDestination(p.main, folder);
  ClickId(p.main, kNext);
  AnswerCreateFolder(p, folder, IDYES);
}

void Destination() {
  Package p;
  if (!StartIn(p, "small.exe", work + "\\pkg")) return;
  if (!WaitPage(p, kWelcome)) return;
  ClickId(p.main, kNext);
  if (!WaitPage(p, kDestination)) return;
  // No: the page stays, with the typed text, and nothing is created.
  std::string missing = work + "\\new\\tree\\here";
  EnterDestination(p.main, missing);
  ClickId(p.main, kNext);
  AnswerCreateFolder(p, missing, IDNO);
  Sleep(300);
  EXPECT(OnPage(p.main, kDestination), "No left the Destination page");
  EXPECT(!FolderExists(work + "\\new"), "No created the folder");
  // Back keeps the typed destination.
  ClickId(p.main, kBack);
  if (!WaitPage(p, kWelcome)) return;
  ClickId(p.main, kNext);
  if (!WaitPage(p, kDestination)) return;
  EXPECT(Text(DialogItem(p.main, kInfo)) == missing, "after Back the edit says \"%s\"",
         Text(DialogItem(p.main, kInfo)).c_str());
  // A file in the way cannot become a folder.
  std::string file = work + "\\a-file";
  WriteText(file, "in the way");
  EnterDestination(p.main, file);
  ClickId(p.main, kNext);
  HWND error = WaitDialog(p, "Folder Creation Error");
  EXPECT(error, "no \"Folder Creation Error\" for a file in the way");
  if (error) {
    std::string text = "The self-extractor was unable to create the folder " + file +
                       ".  Please enter another folder name.";
    EXPECT(MessageText(error) == text, "creation error says \"%s\"", MessageText(error).c_str());
    ClickId(error, IDOK);
  }
  Sleep(300);
  EXPECT(OnPage(p.main, kDestination), "the creation error left the Destination page");
  // Yes creates the whole tree and the run goes on.
  AcceptNewFolder(p, missing);
  if (!WaitPage(p, kComplete)) return;
  CheckExtracted("small.list", Fixture("small"), missing);
  ClickId(p.main, kCancel);
  ExpectExit(p, "Finish");

  // An existing folder, and a drive's root, are taken without a question.
  for (std::string folder : {work + "\\existing", std::string("R:\\")}) {
    CreateDirectoryA(folder.c_str(), 0);
    Package q;
    if (!RunPackageTo(q, "small.exe", folder)) return;
    EXPECT(NoDialog(q, "Destination Folder", 300), "%s was questioned", folder.c_str());
    if (!WaitPage(q, kComplete)) return;
    CheckExtracted("small.list", Fixture("small"), folder == "R:\\" ? "R:" : folder);
    ClickId(q.main, kCancel);
    ExpectExit(q, "Finish");
  }
}

// Enter and Escape on Welcome, Destination and Complete (the Extracting page
// is driven in the abort scenario), and Cancel on the first two pages.
void Keys() {
  struct Case {
    const char* what;
    std::vector<std::pair<Page, UINT>> keys;  // on this page, press this key
    bool clickCancelOn;                       // else: the last key ends the program
    Page cancelPage;
  };
  const Case cases[] = {
      {"Escape on Welcome", {{kWelcome, VK_ESCAPE}}, false, kWelcome},
      {"Enter on Welcome, Escape on Destination", {{kWelcome, VK_RETURN}, {kDestination, VK_ESCAPE}},
       false, kWelcome},
      {"Cancel on Welcome", {}, true, kWelcome},
      {"Cancel on Destination", {{kWelcome, VK_RETURN}}, true, kDestination},
  };
  for (const Case& c : cases) {
    Package p;
    if (!StartIn(p, "small.exe", work + "\\pkg")) return;
    for (auto& key : c.keys) {
      if (!WaitPage(p, key.first)) return;
      PressKeyInFocus(p, key.second);
    }
    if (c.clickCancelOn) {
      if (!WaitPage(p, c.cancelPage)) return;
      ClickId(p.main, kCancel);
    }
    ExpectExit(p, c.what);
  }
  // Enter on Destination starts the run; Enter, then Escape, on Complete is Finish.
  for (UINT finishKey : {VK_RETURN, VK_ESCAPE}) {
    std::string folder = work + (finishKey == VK_RETURN ? "\\enter" : "\\escape");
    CreateDirectoryA(folder.c_str(), 0);
    Package p;
    if (!StartIn(p, "small.exe", work + "\\pkg")) return;
    if (!WaitPage(p, kWelcome)) return;
    PressKeyInFocus(p, VK_RETURN);
    if (!WaitPage(p, kDestination)) return;
    EnterDestination(p.main, folder);
    PressKeyInFocus(p, VK_RETURN);
    if (!WaitPage(p, kComplete)) return;
    PressKeyInFocus(p, finishKey);
    ExpectExit(p, "a key on Complete");
    EXPECT(WaitFile(folder + "\\launched.txt", 15000), "%s on Complete did not launch",
           finishKey == VK_RETURN ? "Enter" : "Escape");
  }
}

int CountFiles(const std::string& folder) {
  int count = 0;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*.txt").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  do count++; while (FindNextFileA(search, &found));
  FindClose(search);
  return count;
}

const int kBigFiles = 48;

// Starts big.exe (its summary counts past a million) and waits for its
// Extracting page, into a fresh folder.
bool StartBigRun(Package& p, const std::string& folder) {
  FreshFolder(folder);
  if (!StartIn(p, "big.exe", work + "\\pkg") || !WaitPage(p, kWelcome)) return false;
  ExpectSummary(p.main, "big");
  RunTo(p, folder);
  DWORD start = GetTickCount();
  while (!OnPage(p.main, kExtracting)) {
    if (GetTickCount() - start > 20000) {
      Fail("the Extracting page did not appear");
      return false;
    }
    Sleep(5);
  }
  return true;
}

void Abort() {
  Package p;
  std::string folder = work + "\\out";
  if (!StartBigRun(p, folder)) return;
  CheckExtracting(p.main);
  // Enter does nothing on the Extracting page; Escape asks.
  PressKeyInFocus(p, VK_RETURN);
  EXPECT(NoDialog(p, "Abort Extraction", 200), "Enter on the Extracting page asked to abort");
  PressKeyInFocus(p, VK_ESCAPE);
  HWND dialog = WaitDialog(p, "Abort Extraction");
  if (!dialog) return Fail("Escape on the Extracting page did not ask to abort");
  CheckDialog(dialog, "Abort Extraction", {
      {kAbortContinue, "Button", "&Continue", WS_TABSTOP | BS_DEFPUSHBUTTON},
      {kAbortCancel, "Button", "Ca&ncel", WS_TABSTOP},
      {-1, "Static", 0, SS_ICON},
      {-1, "Static", "The archive has not yet been fully extracted.", kTextStyle},
      {-1, "Static",
       "If you would really like to cancel the extraction, press 'Cancel' below.  If you would "
       "like to continue the extraction, press 'Continue'.", kTextStyle},
  });
  int before = CountFiles(folder);
  Sleep(300);
  EXPECT(CountFiles(folder) == before, "the run went on while the question was open");
  PressKeyInFocus(p, VK_ESCAPE);
  Sleep(300);
  EXPECT(IsWindow(dialog), "Escape closed the abort question");
  PressKeyInFocus(p, VK_RETURN);  // Continue
  for (int i = 0; i < 100 && IsWindow(dialog); i++) Sleep(20);
  EXPECT(!IsWindow(dialog), "Enter did not continue");
  Sleep(100);
  EXPECT(!HasEnded(p, 0), "Continue ended the program");
  // The Cancel button asks too; "&Continue" goes on, "Ca&ncel" stops.
  for (int button : {kAbortContinue, kAbortCancel}) {
    if (!OnPage(p.main, kExtracting)) return Fail("the run ended before it could be cancelled");
    ClickId(p.main, kCancel);
    dialog = WaitDialog(p, "Abort Extraction");
    if (!dialog) return Fail("Cancel did not ask to abort");
    ClickId(dialog, button);
    for (int i = 0; i < 100 && IsWindow(dialog); i++) Sleep(20);
  }
  ExpectExit(p, "a cancelled run");
  int extracted = CountFiles(folder);
  EXPECT(extracted < kBigFiles, "a cancelled run wrote all %d files", extracted);
}

void CloseMidRun() {
  Package p;
  std::string folder = work + "\\out";
  if (!StartBigRun(p, folder)) return;
  Sleep(100);
  PostMessageA(p.main, WM_SYSCOMMAND, SC_CLOSE, 0);
  ExpectExit(p, "closing the window mid-run");
  int extracted = CountFiles(folder);
  EXPECT(extracted < kBigFiles, "closing mid-run still wrote all %d files", extracted);
}

// The progress bar's inner area at permille: blue up to the truncated width,
// white behind it; probed at both ends and at the boundary.
void ExpectProgress(HWND main, int permille) {
  HWND frame = DialogItem(main, kFrame);
  RECT r;
  GetClientRect(frame, &r);
  InflateRect(&r, -1, -1);
  int blue = (r.right - r.left) * permille / 1000, y = (r.top + r.bottom) / 2;
  const COLORREF kBlue = RGB(0, 0, 255), kWhite = RGB(255, 255, 255);
  struct Probe { int x; COLORREF colour; };
  std::vector<Probe> probes;
  if (blue > 0) probes.push_back({r.left, kBlue}), probes.push_back({r.left + blue - 1, kBlue});
  if (blue < r.right - r.left)
    probes.push_back({r.left + blue, kWhite}), probes.push_back({r.right - 1, kWhite});
  for (const Probe& probe : probes) {
    COLORREF shown = ClientPixel(frame, probe.x, y);
    EXPECT(shown == probe.colour, "progress %d: pixel %d is %06lx, expected %06lx", permille,
           probe.x, shown, probe.colour);
  }
}

// Confirm Overwrite with each answer, and the progress bar at 0, 500 and
// 1000 (the question comes once the entry's progress is shown).
void OverwriteProgress() {
  std::string folder = work + "\\out";
  FreshFolder(folder);
  for (const char* name : {"A.bin", "B.bin", "C.txt", "D.txt", "E.txt"})
    WriteText(folder + "\\" + name, "old");
  Package p;
  if (!RunPackageTo(p, "over.exe", folder)) return;
  struct Step { const char* name; int permille; int answer; };
  for (const Step& step : {Step{"A.bin", 0, kYes}, Step{"B.bin", 500, kYes},
                           Step{"C.txt", 1000, kNo}, Step{"D.txt", 1000, kYesToAll}}) {
    HWND dialog = WaitDialog(p, "Confirm Overwrite");
    if (!dialog) return Fail("no overwrite question for %s", step.name);
    Sleep(200);
    std::string question =
        "The file \"" + folder + "\\" + step.name + "\" already exists.  Overwrite it?";
    EXPECT(Text(DialogItem(dialog, kPromptText)) == question, "overwrite question says \"%s\"",
           Text(DialogItem(dialog, kPromptText)).c_str());
    if (step.permille == 0) {
      CheckDialog(dialog, "Confirm Overwrite", {
          {kYes, "Button", "&Yes", WS_TABSTOP | BS_DEFPUSHBUTTON},
          {kYesToAll, "Button", "&Yes to All", WS_TABSTOP},
          {kPromptText, "Static", 0, kTextStyle},
          {kNo, "Button", "&No", WS_TABSTOP},
      });
      PressKeyInFocus(p, VK_ESCAPE);
      Sleep(300);
      EXPECT(IsWindow(dialog), "Escape closed the overwrite question");
    }
    ExpectProgress(p.main, step.permille);
    ClickId(dialog, step.answer);
    for (int i = 0; i < 100 && IsWindow(dialog); i++) Sleep(20);
  }
  if (!WaitPage(p, kComplete)) return;
  EXPECT(ReadText(folder + "\\A.bin") == std::string(100000, 'A'), "Yes did not replace A.bin");
  EXPECT(ReadText(folder + "\\B.bin") == std::string(100000, 'B'), "Yes did not replace B.bin");
  EXPECT(ReadText(folder + "\\C.txt") == "old", "No replaced C.txt");
  EXPECT(ReadText(folder + "\\D.txt").empty(), "Yes to All did not replace D.txt");
  EXPECT(ReadText(folder + "\\E.txt").empty(), "after Yes to All E.txt was not replaced");
  ClickId(p.main, kCancel);
  ExpectExit(p, "Finish");
}

const char kPasswordEnd[] = " is encrypted.  Please enter the decryption password.";

// Waits for the password question (not the main window of the same title).
HWND WaitPasswordPrompt(Package& p, HWND previous = 0) {
  for (int i = 0; i < 100 && previous && IsWindow(previous); i++) Sleep(20);
  HWND dialog = WaitDialog(p, kTitle);
  if (!dialog) Fail("no password question");
  Sleep(100);
  return dialog;
}

void Password() {
  std::string folder = work + "\\out";
  FreshFolder(folder);
  Package p;
  if (!RunPackageTo(p, "pw.exe", folder)) return;
  HWND dialog = WaitPasswordPrompt(p);
  if (!dialog) return;
  CheckDialog(dialog, "Password", {
      {kPromptEdit, "Edit", "", WS_BORDER | WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL},
      {IDOK, "Button", "&OK", WS_TABSTOP},
      {kPromptText, "Static", 0, kTextStyle},
      {IDCANCEL, "Button", "&Canc", WS_TABSTOP},
  });
  std::string request = Text(DialogItem(dialog, kPromptText));
  EXPECT(request == std::string("The file secret.txt") + kPasswordEnd,
         "password request says \"%s\"", request.c_str());
  // A wrong password (with Enter for OK) asks again; the right one extracts.
  HWND edit = DialogItem(dialog, kPromptEdit);
  TypeText(edit, "wrong");
  PressKey(edit, VK_RETURN);
  dialog = WaitPasswordPrompt(p, dialog);
  if (!dialog) return;
  TypeText(DialogItem(dialog, kPromptEdit), kPassword);
  ClickId(dialog, IDOK);
  if (!WaitPage(p, kComplete)) return;
  CheckExtracted("pw.list", Fixture("pw"), folder);
  ClickId(p.main, kCancel);
  ExpectExit(p, "Finish");

  // Cancel stops the run: nothing more is written.
  FreshFolder(folder);
  Package q;
  if (!RunPackageTo(q, "pw.exe", folder)) return;
  if (!(dialog = WaitPasswordPrompt(q))) return;
  ClickId(dialog, IDCANCEL);
  ExpectExit(q, "Cancel of the password");
  EXPECT(!FileExists(folder + "\\after.txt"), "the run went on after Cancel");
}

// An AES package whose password lies beyond the ANSI code page: a wrong
// one is turned away by the verifier and asked again; the right one,
// typed as the box's wide characters, opens the entries in its UTF-8 form.
void AesPassword() {
  std::string folder = work + "\\out";
  FreshFolder(folder);
  Package p;
  if (!RunPackageTo(p, "aes-greek.exe", folder)) return;
  HWND dialog = WaitPasswordPrompt(p);
  if (!dialog) return;
  TypeWideText(DialogItem(dialog, kPromptEdit), L"\u03ba\u03bb\u03b5\u03b9\u03b4\u03b9");  // one letter off
  ClickId(dialog, IDOK);
  dialog = WaitPasswordPrompt(p, dialog);
  if (!dialog) return;
  TypeWideText(DialogItem(dialog, kPromptEdit), L"\u03ba\u03bb\u03b5\u03b9\u03b4\u03af");
  ClickId(dialog, IDOK);
  if (!WaitPage(p, kComplete)) return;
  for (const char* name : {"secret.txt", "data.bin", "note.txt"})
    EXPECT(ReadText(folder + "\\" + name) == ReadText(Fixture("aes") + "\\" + name), "%s: content differs or missing",
           name);
  ClickId(p.main, kCancel);
  ExpectExit(p, "Finish");
}

// A name too long for the request is cut to fit; Escape cancels.
void PasswordLongName() {
  std::string folder = "W:\\pl";
  FreshFolder(folder);
  Package p;
  if (!RunPackageTo(p, "pwlong.exe", folder)) return;
  HWND dialog = WaitPasswordPrompt(p);
  if (!dialog) return;
  std::string request = Text(DialogItem(dialog, kPromptText));
  std::string start = "The file LLLL";
  EXPECT(request.size() <= 299 && request.compare(0, start.size(), start) == 0 &&
             request.size() > sizeof kPasswordEnd &&
             request.compare(request.size() - (sizeof kPasswordEnd - 1), std::string::npos,
                             kPasswordEnd) == 0,
         "long request (%d characters) is \"%s\"", (int)request.size(), request.c_str());
  PressKey(DialogItem(dialog, kPromptEdit), VK_ESCAPE);
  ExpectExit(p, "Escape in the password question");
}

// Retry with the file held open, without sharing, by the driver.
void Retry() {
  std::string folder = work + "\\out";
  struct Case {
    const char* locked;
    int answer;
    bool ends;                  // the run stops
    const char* kept;           // names that keep the old text
    const char* absent;         // a name never written
  };
  const Case cases[] = {{"r1.txt", IDYES, false, "", ""},
                        {"r1.txt", IDNO, false, "r1.txt", ""},
                        {"r2.txt", IDCANCEL, true, "r2.txt", "r3.txt"}};
  for (const Case& c : cases) {
    FreshFolder(folder);
    std::string locked = folder + "\\" + c.locked;
    WriteText(locked, "old");
    HANDLE hold = CreateFileA(locked.c_str(), GENERIC_READ | GENERIC_WRITE, 0, 0, OPEN_EXISTING, 0, 0);
    Package p;
    if (!RunPackageTo(p, "retry.exe", folder)) return;
    HWND box = WaitDialog(p, "Extraction Error");
    if (!box) return Fail("no retry question for a file in use");
    std::string text = "An error occurred extracting " + locked +
                       " (this file might currently be in use).  Would you like to try copying "
                       "the file again?";
    EXPECT(MessageText(box) == text, "retry question says \"%s\"", MessageText(box).c_str());
    if (c.answer == IDYES) {
      // Still held: Yes asks again; once released, Yes writes it.
      ClickId(box, IDYES);
      for (int i = 0; i < 100 && IsWindow(box); i++) Sleep(20);
      box = WaitDialog(p, "Extraction Error");
      EXPECT(box, "Yes on a file still in use did not ask again");
      CloseHandle(hold);
      hold = 0;
      if (box) ClickId(box, IDYES);
    } else {
      ClickId(box, c.answer);
    }
    if (c.ends) {
      ExpectExit(p, "Cancel in the retry question");
    } else {
      if (!WaitPage(p, kComplete)) return;
      ClickId(p.main, kCancel);
      ExpectExit(p, "Finish");
    }
    if (hold) CloseHandle(hold);
    for (const char* name : {"r1.txt", "r2.txt", "r3.txt"}) {
      std::string content = ReadText(folder + "\\" + name);
      if (strcmp(name, c.absent) == 0)
        EXPECT(content == "<missing>", "%s: %s was written", c.locked, name);
      else if (strcmp(name, c.kept) == 0 || (strcmp(name, c.locked) == 0 && c.answer != IDYES))
        EXPECT(content == "old", "%s: %s is \"%s\", expected the old text", c.locked, name,
               content.c_str());
      else
        EXPECT(content == std::string("new ") + name[1] + "\r\n", "%s: %s is \"%s\"", c.locked,
               name, content.c_str());
    }
  }
}

// Copies the volumes numbered in parts (1 is setup.exe) of a fixture set
// into folder.
void CopyVolumes(const std::string& folder, std::initializer_list<int> parts,
                 const std::string& set = "multi-set") {
  for (int part : parts) {
    std::string name = part == 1 ? "setup.exe" : "setup-" + std::to_string(part) + ".exe";
    if (!CopyInto(Fixture(set + "\\" + name), folder, name)) Fail("cannot copy %s", name.c_str());
  }
}

void MultiVolume() {
  // Every volume beside the first: no question at all.
  std::string set = work + "\\set", out = work + "\\out";
  FreshFolder(set);
  FreshFolder(out);
  CopyVolumes(set, {1, 2, 3});
  Package p;
  if (!Start(p, set + "\\setup.exe", set) || !WaitPage(p, kWelcome)) return;
  std::string line = "This is a multi-volume self-extracting archive.";
  ExpectCenteredText(p.main, fonts.body, line, 158 - TextExtent(fonts.body, line).cy);
  RunTo(p, out);
  if (!WaitPage(p, kComplete)) return;
  EXPECT(NoDialog(p, kTitle, 0), "a question was left open");
  CheckExtracted("multi.list", Fixture("multi"), out);
  ClickId(p.main, kCancel);
  ExpectExit(p, "Finish");

  // The second volume missing: the location question, answered once the file is there.
  FreshFolder(set);
  FreshFolder(out);
  CopyVolumes(set, {1, 3});
  Package q;
  if (!Start(q, set + "\\setup.exe", set)) return;
  RunTo(q, out);
  HWND dialog = WaitDialog(q, kTitle);
  if (!dialog) return Fail("no location question for a missing part");
  Sleep(100);
  CheckDialog(dialog, "Location", {
      {IDOK, "Button", "&OK", WS_TABSTOP | BS_DEFPUSHBUTTON},
      {kPromptText, "Static", "Please enter the location of part 2 of the archive.", kTextStyle},
      {IDCANCEL, "Button", "&Cancel", WS_TABSTOP},
      {kPromptEdit, "Edit", (set + "\\setup.exe").c_str(), WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
  });
  CopyVolumes(set, {2});
  PressKeyInFocus(q, VK_RETURN);  // the focus is on OK: the proposal is taken
  if (!WaitPage(q, kComplete)) return;
  CheckExtracted("multi.list", Fixture("multi"), out);
  ClickId(q.main, kCancel);
  ExpectExit(q, "Finish");

  // Started from another folder, which holds another set's later parts of
  // the same names: the parts beside the package are read, and no question.
  std::string other = work + "\\other";
  FreshFolder(set);
  FreshFolder(out);
  FreshFolder(other);
  CopyVolumes(set, {1, 2, 3});
  CopyVolumes(other, {2, 3}, "damaged-set");
  Package r;
  if (!Start(r, set + "\\setup.exe", other)) return;
  RunTo(r, out);
  if (!WaitPage(r, kComplete)) return;
  EXPECT(NoDialog(r, kTitle, 0), "a question was left open");
  CheckExtracted("multi.list", Fixture("multi"), out);
  ClickId(r.main, kCancel);
  ExpectExit(r, "Finish");
}

// Started from drive A:, a missing volume is a disk to insert.
void Floppy() {
  std::string out = work + "\\out";
  FreshFolder(out);
  CopyVolumes("A:", {1});
  Package p;
  if (!Start(p, "A:\\setup.exe", "A:\\")) return;
  RunTo(p, out);
  for (int disk : {2, 3}) {
    HWND box = WaitDialog(p, kTitle);
    if (!box) return Fail("no question for disk %d", disk);
    std::string text = "Please insert disk " + std::to_string(disk) + " in drive A:";
    EXPECT(MessageText(box) == text, "insert question says \"%s\"", MessageText(box).c_str());
    DeleteFileA(("A:\\setup-" + std::to_string(disk - 1) + ".exe").c_str());
    CopyVolumes("A:", {disk});
    ClickId(box, IDOK);
    for (int i = 0; i < 100 && IsWindow(box); i++) Sleep(20);
  }
  if (!WaitPage(p, kComplete)) return;
  CheckExtracted("multi.list", Fixture("multi"), out);
  ClickId(p.main, kCancel);
  ExpectExit(p, "Finish");
}

const char kDamagedNothing[] = "The archive is damaged or incomplete.  Nothing was extracted.";
const char kDamagedSome[] =
    "The archive is damaged or incomplete.  Some files could not be extracted.";

// The report of a damaged archive: a message box of the program's title
// over owner (0: none) with the hand icon, saying text, with OK alone.
void CheckDamageReport(HWND box, HWND owner, const char* text) {
  EXPECT(MessageText(box) == text, "the damage report says \"%s\"", MessageText(box).c_str());
  EXPECT(GetWindow(box, GW_OWNER) == owner, "the damage report's owner is %p, expected %p",
         (void*)GetWindow(box, GW_OWNER), (void*)owner);
  std::vector<HWND> buttons;
  HWND icon = 0;
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (_stricmp(ClassName(c).c_str(), "Button") == 0) buttons.push_back(c);
    if (_stricmp(ClassName(c).c_str(), "Static") == 0 && (Style(c) & SS_TYPEMASK) == SS_ICON)
      icon = c;
  }
  EXPECT(buttons.size() == 1 && GetDlgCtrlID(buttons[0]) == IDOK && Text(buttons[0]) == "OK",
         "the damage report has %d buttons, not OK alone", (int)buttons.size());
  if (!icon) return Fail("the damage report shows no icon");
  EXPECT(ShowsIcon(icon, LoadIconA(0, IDI_HAND)), "the damage report's icon is not the hand");
  EXPECT(!ShowsIcon(icon, LoadIconA(0, IDI_EXCLAMATION)), "the icon check cannot tell icons apart");
}

// Waits for the package to end after the damage report, failing when the
// wizard's main window appears meanwhile.
void ExpectEndWithoutWizard(Package& p, const char* what) {
  for (int i = 0; i < 400 && !HasEnded(p, 50); i++)
    if (FindWindowOfClass(p, kTitle)) return Fail("%s: the wizard appeared", what);
  ExpectExit(p, what);
}

// A package whose archive cannot be read whole says so, before any page,
// and ends having written nothing; a set that turns out to lack entries
// says so after the run, in place of the Complete page and its launch.
void DamagedPackage() {
  struct Case {
    const char* what;
    const char* fixture;
    const char* shot;  // the report is photographed as SHOT.png, or 0
  };
  const Case cases[] = {
      {"a package cut short", "damaged-cut.exe", "damaged-package"},
      {"a bit of the end record's signature flipped", "damaged-flip.exe", 0},
  };
  // The suite's folder, where screenshots go: the fixtures' parent.
  std::string shots = fixtures.substr(0, fixtures.rfind('\\'));
  for (const Case& c : cases) {
    FreshFolder(work);
    std::string folder = work + "\\pkg";
    FreshFolder(folder);
    if (!CopyInto(Fixture(c.fixture), folder, "setup.exe")) Fail("cannot copy %s", c.fixture);
    std::string before = Listing(work);
    Package p;
    if (!Launch(p, folder + "\\setup.exe", folder)) return;
    HWND box = WaitDialog(p, kTitle, 30000);
    if (!box) {
      Fail("%s: no damage report", c.what);
      continue;
    }
    Sleep(150);
    EXPECT(!FindWindowOfClass(p, kTitle), "%s: the wizard's window exists", c.what);
    CheckDamageReport(box, 0, kDamagedNothing);
    if (c.shot && !Photograph(box, c.shot, shots)) Fail("no screenshot %s", c.shot);
    ClickId(box, IDOK);
    ExpectEndWithoutWizard(p, c.what);
    EXPECT(Listing(work) == before, "%s: the work folder changed:\n%s", c.what,
           Listing(work).c_str());
  }

  // Volume 2 cut at the local header of an entry that lay wholly in it: the
  // scan finds no trace of the entry, only the set's end record counts it.
  std::string set = work + "\\set", out = work + "\\out";
  FreshFolder(set);
  FreshFolder(out);
  CopyVolumes(set, {1, 2, 3}, "damaged-set");
  Package p;
  if (!Start(p, set + "\\setup.exe", set)) return;
  RunTo(p, out);
  HWND box = WaitDialog(p, kTitle, 20000);
  if (!box) return Fail("no damage report after a run that lost an entry");
  Sleep(150);
  EXPECT(!OnPage(p.main, kComplete), "the Complete page shows behind the damage report");
  CheckDamageReport(box, p.main, kDamagedSome);
  ClickId(box, IDOK);
  ExpectExit(p, "OK on the damage report");
  std::string lost = ReadText(Fixture("damaged.lost"));
  for (auto& row : ReadTable("damaged.list")) {
    std::string name = row[0], path = out + "\\" + name;
    if (name == lost)
      EXPECT(!FileExists(path), "%s, cut off with its volume, was written", name.c_str());
    else if (FileExists(path))
      EXPECT(ReadText(path) == ReadText(Fixture("damaged\\" + name)), "%s differs", name.c_str());
  }
  // The launch command lies in the first volume: it could be opened.
  EXPECT(FileExists(out + "\\marker.exe"), "marker.exe, in the first volume, was not extracted");
  EXPECT(!WaitFile(out + "\\launched.txt", 5000), "a damaged run opened the launch command");
}

// Loads name in the package's process by its bare name, as a system DLL
// loading a helper on demand does (LoadLibraryA, run there by a remote
// thread; kernel32 lies at the same address in every process).
void LoadInPackage(Package& p, const char* name) {
  void* text = VirtualAllocEx(p.process.hProcess, 0, 64, MEM_COMMIT, PAGE_READWRITE);
  WriteProcessMemory(p.process.hProcess, text, name, strlen(name) + 1, 0);
  HANDLE thread = CreateRemoteThread(
      p.process.hProcess, 0, 0,
      (LPTHREAD_START_ROUTINE)(void*)GetProcAddress(GetModuleHandleA("kernel32.dll"), "LoadLibraryA"),
      text, 0, 0);
  if (!thread) return Fail("cannot load %s in the package's process", name);
  WaitForSingleObject(thread, 10000);
  CloseHandle(thread);
}

// DLLs beside the package are never loaded: not through Browse, the run and
// Finish, and not when a system DLL asks for one by name (the runner tells
// Wine to prefer such a DLL when the search finds it).
void DllPlanting() {
  const char* dlls[] = {"version.dll", "uxtheme.dll", "dwmapi.dll", "cryptbase.dll", "propsys.dll"};
  std::string folder = work + "\\pkg";
  FreshFolder(folder);
  for (const char* dll : dlls) CopyInto(Fixture(dll), folder, dll);
  if (!CopyInto(Fixture("small.exe"), folder, "setup.exe")) Fail("cannot copy small.exe");
  Package p;
  bool started = Start(p, folder + "\\setup.exe", folder);
  if (!started || !WaitPage(p, kWelcome)) return;
  ClickId(p.main, kNext);
  if (!WaitPage(p, kDestination)) return;
  ClickId(p.main, kBrowse);
  HWND browser = 0;
  for (int i = 0; i < 500 && !browser; i++, Sleep(20)) {
    GUITHREADINFO info = {sizeof info};
    if (GetGUIThreadInfo(p.process.dwThreadId, &info) && info.hwndActive &&
        info.hwndActive != p.main && ClassName(info.hwndActive) == "#32770")
      browser = info.hwndActive;
  }
  if (!browser) return Fail("the folder browser did not open");
  ClickId(browser, IDCANCEL);
  for (int i = 0; i < 100 && IsWindow(browser); i++) Sleep(20);
  std::string out = work + "\\out";
  AcceptNewFolder(p, out);
  if (!WaitPage(p, kComplete)) return;
  for (const char* dll : {"dwmapi.dll", "cryptbase.dll", "propsys.dll"}) LoadInPackage(p, dll);
  ClickId(p.main, kCancel);
  ExpectExit(p, "Finish");
  EXPECT(WaitFile(out + "\\launched.txt", 15000), "Finish did not launch");
  for (const char* dll : dlls)
    EXPECT(!FileExists(folder + "\\" + dll + ".loaded"), "%s beside the package was loaded", dll);
}

// Every way of writing a non-ASCII name (unicode.list: the archives of the
// real producers and the hand-made ones), each packed as a single volume and
// as a set read by scanning (NAME-mv.exe): the tree written is the one
// Windows must get (FIXTURES\unicode\NAME), compared by wide names.
void UnicodeNames() {
  for (auto& row : ReadTable("unicode.list")) {
    for (const char* kind : {"", "-mv"}) {
      std::string name = row[0] + kind, out = work + "\\" + name;
      FreshFolder(out);
      Package p;
      if (!RunPackageTo(p, "unicode\\" + name + ".exe", out)) return;
      if (!WaitPage(p, kComplete)) return;
      ClickId(p.main, kCancel);
      ExpectExit(p, "Finish");
      std::string expected = WideTree(Fixture("unicode\\" + row[0])), written = WideTree(out);
      EXPECT(written == expected, "%s wrote\n%sexpected\n%s", name.c_str(), written.c_str(),
             expected.c_str());
    }
  }
}

// A package that ksfx packed from a folder: the stub writes the folder back,
// empty folders and names that are not ASCII included, with each file's
// attributes (read-only, hidden) and modification time.
void PackedFolder() {
  std::string out = work + "\\out";
  FreshFolder(out);
  Package p;
  if (!RunPackageTo(p, "packed-folder.exe", out)) return;
  if (!WaitPage(p, kComplete)) return;
  ClickId(p.main, kCancel);
  ExpectExit(p, "Finish");
  std::string expected = WideTree(Fixture("packed-folder")), written = WideTree(out);
  EXPECT(written == expected, "wrote\n%sexpected\n%s", written.c_str(), expected.c_str());
  CheckExtracted("packed-folder.list", Fixture("packed-folder"), out);
}

// The texts of a run that name an entry show its real name: the status line
// at each question, the password request, the overwrite question and the
// retry question (unicode-questions.names: which entry each one names).
void UnicodeQuestions() {
  std::map<std::string, std::string> names;
  for (auto& row : ReadTable("unicode-questions.names")) names[row[0]] = row[1];
  std::string out = work + "\\out";
  FreshFolder(out);
  std::string encrypted = out + "\\" + names["password"], replaced = out + "\\" + names["overwrite"],
              locked = out + "\\" + names["retry"];
  WriteWide(replaced, "old");
  WriteWide(locked, "old");
  HANDLE hold = HoldWide(locked);
  EXPECT(hold != INVALID_HANDLE_VALUE, "cannot hold %s", locked.c_str());
  Package p;
  if (!RunPackageTo(p, "unicode-questions.exe", out)) return;
  auto expectStatus = [&](const std::string& path) {
    std::string status = WideText(DialogItem(p.main, kStatus));
    EXPECT(status == " Extracting: " + path, "the status line says \"%s\"", status.c_str());
  };

  HWND dialog = WaitDialog(p, "Confirm Overwrite");
  if (!dialog) return Fail("no overwrite question for %s", replaced.c_str());
  Sleep(100);
  std::string question = WideText(DialogItem(dialog, kPromptText));
  EXPECT(question == "The file \"" + replaced + "\" already exists.  Overwrite it?",
         "overwrite question says \"%s\"", question.c_str());
  expectStatus(replaced);
  ClickId(dialog, kYesToAll);

  HWND box = WaitDialog(p, "Extraction Error");
  if (!box) return Fail("no retry question for %s, held open", locked.c_str());
  Sleep(100);
  std::string retry = WideMessageText(box);
  EXPECT(retry == "An error occurred extracting " + locked +
                      " (this file might currently be in use).  Would you like to try copying the "
                      "file again?",
         "retry question says \"%s\"", retry.c_str());
  expectStatus(locked);
  CloseHandle(hold);
  ClickId(box, IDYES);

  dialog = WaitPasswordPrompt(p, box);
  if (!dialog) return;
  std::string request = WideText(DialogItem(dialog, kPromptText));
  EXPECT(request == "The file " + names["password"] + kPasswordEnd, "password request says \"%s\"",
         request.c_str());
  expectStatus(encrypted);
  TypeText(DialogItem(dialog, kPromptEdit), kPassword);
  ClickId(dialog, IDOK);

  if (!WaitPage(p, kComplete)) return;
  ClickId(p.main, kCancel);
  ExpectExit(p, "Finish");
  std::string expected = WideTree(Fixture("unicode-questions")), written = WideTree(out);
  EXPECT(written == expected, "the run wrote\n%sexpected\n%s", written.c_str(), expected.c_str());
}

// The small package signed, with a forged archive in its certificate
// table: the wizard counts and extracts the real entries only.
void Signed() {
  std::string out = work + "\\out";
  FreshFolder(out);
  Package p;
  if (!StartIn(p, "signed.exe", work + "\\pkg") || !WaitPage(p, kWelcome)) return;
  ExpectSummary(p.main, "small");
  RunTo(p, out);
  if (!WaitPage(p, kComplete)) return;
  EXPECT(NoDialog(p, kTitle, 0), "a question was left open");
  CheckExtracted("small.list", Fixture("small"), out);
  EXPECT(GetFileAttributesA((out + "\\forged.txt").c_str()) == INVALID_FILE_ATTRIBUTES,
         "the entry forged in the certificate table was written");
  ClickId(p.main, kCancel);
  ExpectExit(p, "Finish");
}

}  // namespace

std::map<std::string, Scenario> SuiteScenarios() {
  return {
      {"manifest", Manifest},
      {"full-run", FullRun},
      {"destination", Destination},
      {"keys", Keys},
      {"abort", Abort},
      {"close-mid-run", CloseMidRun},
      {"overwrite-progress", OverwriteProgress},
      {"password", Password},
      {"password-long-name", PasswordLongName},
      {"aes-password", AesPassword},
      {"retry", Retry},
      {"multi-volume", MultiVolume},
      {"floppy", Floppy},
      {"dll-planting", DllPlanting},
      {"damaged-package", DamagedPackage},
      {"unicode-names", UnicodeNames},
      {"unicode-questions", UnicodeQuestions},
      {"signed", Signed},
      {"packed-folder", PackedFolder},
  };
}
