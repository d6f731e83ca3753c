// The end-to-end scenarios of installer packages: the package's own folder
// below TEMP (run silent, through the wizard, with a damaged entry),
// administrator rights, launch commands with arguments, and the runs they
// refuse. The target program (target.cpp) reports each of its runs to
// W:\reports\NAME.txt: its folder, TEMP, its arguments after the exit code.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "scenarios.h"
#include "wizard.h"

namespace {

const char kTitle[] = "Kestrune Self-Extracting Archive";

struct TargetRun {
  std::string folder, temp;
  std::vector<std::string> arguments;  // those after the exit code
};

// The runs that W:\reports\NAME.txt reports, in order.
std::vector<TargetRun> Reported(const std::string& name) {
  std::vector<TargetRun> runs;
  std::string text = ReadText("W:\\reports\\" + name + ".txt");
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text.substr(at, end - at));
  TargetRun run;
  size_t field = 0;
  for (const std::string& line : lines) {
    if (field == 0) run.folder = line;
    else if (field == 1) run.temp = line;
    else if (line != "end") run.arguments.push_back(line);
    field++;
    if (field > 2 && line == "end") {
      runs.push_back(run);
      run = TargetRun();
      field = 0;
    }
  }
  return runs;
}

std::string Lower(std::string text) {
  for (char& c : text) c = (char)tolower((unsigned char)c);
  return text;
}

// The system's folder for temporary files, without its final '\'.
std::string TempFolder() {
  char path[MAX_PATH];
  DWORD n = GetTempPathA(MAX_PATH, path);
  while (n > 0 && path[n - 1] == '\\') n--;
  return std::string(path, n);
}

// The names of TEMP's folders that packages make.
std::set<std::string> PackageFolders() {
  std::set<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((TempFolder() + "\\ksfx-*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do names.insert(found.cFileName);
  while (FindNextFileA(find, &found));
  FindClose(find);
  return names;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += "[" + w + "]";
  return text;
}

// Starts fixture in WORK\pkg (its folder, cleared) with arguments.
bool StartWith(Package& p, const std::string& fixture, const std::string& arguments) {
  std::string folder = work + "\\pkg";
  Trace("package %s %s", fixture.c_str(), arguments.c_str());
  FreshFolder(folder);
  if (!CopyInto(Fixture(fixture), folder, "setup.exe")) Fail("cannot copy %s", fixture.c_str());
  return Launch(p, folder + "\\setup.exe", folder, arguments);
}

// Runs fixture with arguments to its end, never showing a window: its exit
// code (-1 when it could not start).
int RunWithoutWindow(const std::string& fixture, const std::string& arguments) {
  Package p;
  if (!StartWith(p, fixture, arguments)) return -1;
  std::string window;
  int code = WaitExitWatchingWindows(p, &window, 60000);
  EXPECT(window.empty(), "%s %s showed a window: %s", fixture.c_str(), arguments.c_str(), window.c_str());
  return code;
}

// One run of the target, below TEMP in a folder of the package's own that
// is gone now, with these arguments.
void ExpectTempRun(const std::string& what, const std::vector<TargetRun>& runs,
                   const std::vector<std::string>& arguments) {
  if (runs.size() != 1) return Fail("%s: the target ran %d times, not once", what.c_str(), (int)runs.size());
  const TargetRun& r = runs[0];
  std::string below = Lower(TempFolder() + "\\ksfx-");
  EXPECT(Lower(r.folder).rfind(below, 0) == 0 && r.folder.find('\\', below.size()) == std::string::npos,
         "%s: the target ran in %s, not in a folder of its own below %s", what.c_str(), r.folder.c_str(),
         TempFolder().c_str());
  EXPECT(Lower(r.temp) == Lower(TempFolder()), "%s: the target's TEMP is %s, not %s", what.c_str(), r.temp.c_str(),
         TempFolder().c_str());
  EXPECT(r.arguments == arguments, "%s: the target got %s, not %s", what.c_str(), Joined(r.arguments).c_str(),
         Joined(arguments).c_str());
  EXPECT(!FolderExists(r.folder), "%s: %s is still there", what.c_str(), r.folder.c_str());
}

// /S on a package below TEMP: no window, the target ran below TEMP with
// its arguments, the stub ends with the target's code (7, then 0 with a
// file held open for a while after the target ended), and the folder is
// gone with what the target left in it. The log: its header, the entries,
// the launch with its code, the removal, the summary.
void TempSilent() {
  struct Case {
    const char* name;
    int code;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {{"temp7", 7, {"with blank"}}, {"temp0", 0, {"with blank", "hold"}}};
  for (const Case& c : cases) {
    std::set<std::string> before = PackageFolders();
    std::string log = work + "\\" + c.name + ".log";
    int code = RunWithoutWindow(std::string(c.name) + ".exe", "/S /log=" + log);
    EXPECT(code == c.code, "%s /S: exit code %d, expected %d", c.name, code, c.code);
    std::vector<TargetRun> runs = Reported(c.name);
    ExpectTempRun(c.name, runs, c.arguments);
    EXPECT(PackageFolders() == before, "%s: a folder of its own is left below TEMP", c.name);
    if (runs.size() != 1) continue;
    std::string arguments;
    for (const std::string& a : c.arguments) arguments += a.find(' ') == std::string::npos ? " " + a : " \"" + a + "\"";
    char launched[300];
    wsprintfA(launched, "launched: target.exe W:\\reports\\%s.txt %d%s (exit code %d)\r\n", c.name, c.code,
              arguments.c_str(), c.code);
    std::string expected = LogHeader(work + "\\pkg\\setup.exe", runs[0].folder, "/S /log=" + log) +
                           "written: target.exe\r\nwritten: data\\readme.txt\r\n" + launched + "removed: " +
                           runs[0].folder + "\r\n2 written, 0 kept, 0 passed over, 0 failed\r\n";
    std::string got = LogWithoutTimes(log);
    EXPECT(Lower(got) == Lower(expected), "%s: the log says:\n%s\nexpected:\n%s", c.name, got.c_str(),
           expected.c_str());
  }
}

// Without switches: the Welcome page, Next, the Extracting page, and the
// target runs once the window has gone: no Destination page, no Complete
// page, no question; the exit code is the target's. Then a run cancelled
// while it extracts.
void TempWizard() {
  std::set<std::string> before = PackageFolders();
  Package p;
  if (!StartWith(p, "temp-wizard.exe", "")) return;
  p.main = WaitWindow(p, kTitle);
  if (!p.main || !WaitPage(p, kWelcome)) return Fail("the package below TEMP showed no Welcome page");
  ClickId(p.main, kNext);
  bool sawExtracting = false, sawOther = false;
  for (DWORD start = GetTickCount(); !HasEnded(p, 5);) {
    if (GetTickCount() - start > 60000) {
      Fail("the run through the wizard did not end within 60 s");
      break;
    }
    HWND window = FindWindowOfClass(p, kTitle);
    if (window && OnPage(window, kExtracting)) sawExtracting = true;
    if (window && (OnPage(window, kDestination) || OnPage(window, kComplete))) sawOther = true;
    if (FindWindowOfClass(p, "#32770")) sawOther = true;
  }
  int code = WaitExit(p, 0);
  EXPECT(sawExtracting, "Next on the Welcome page showed no Extracting page");
  EXPECT(!sawOther, "the package below TEMP showed the Destination or Complete page, or a question");
  EXPECT(code == 5, "the run through the wizard: exit code %d, expected the target's 5", code);
  ExpectTempRun("the run through the wizard", Reported("wizard"), {});
  EXPECT(PackageFolders() == before, "the run through the wizard left a folder below TEMP");

  // Cancelled on Extracting (/passive): stopped, nothing run, nothing left.
  DeleteFileA("W:\\reports\\wizard.txt");
  Package q;
  if (!StartWith(q, "temp-wizard.exe", "/passive")) return;
  q.main = WaitWindow(q, kTitle);
  if (!q.main || !WaitPage(q, kExtracting, 20000, 0)) return Fail("the passive run below TEMP showed no Extracting page");
  ClickId(q.main, kCancel);
  HWND dialog = WaitDialog(q, "Abort Extraction");
  if (!dialog) return Fail("Cancel on the passive run below TEMP did not ask");
  ClickId(dialog, kAbortCancel);
  code = WaitExit(q);
  EXPECT(code == 4, "the cancelled run below TEMP: exit code %d, expected 4", code);
  EXPECT(!FileExists("W:\\reports\\wizard.txt"), "the cancelled run below TEMP started the target");
  EXPECT(PackageFolders() == before, "the cancelled run left a folder below TEMP");
}

// An entry that fails its check: the target never runs, nothing stays
// below TEMP, and the exit code says that the run failed.
void TempDamaged() {
  std::set<std::string> before = PackageFolders();
  std::string log = work + "\\damaged.log";
  int code = RunWithoutWindow("temp-damaged.exe", "/S /log=" + log);
  EXPECT(code == 1 || code == 2, "temp-damaged.exe /S: exit code %d, expected 1 or 2", code);
  EXPECT(!FileExists("W:\\reports\\damaged.txt"), "the target ran after an entry failed");
  EXPECT(PackageFolders() == before, "temp-damaged.exe left a folder below TEMP");
  std::string got = ReadText(log);
  EXPECT(got.find("failed: data.bin") != std::string::npos && got.find("launched") == std::string::npos &&
             got.find("\r\nremoved: ") != std::string::npos,
         "the damaged run's log says:\n%s", got.c_str());
}

// A package that asks for administrator rights: under Wine it goes on (it
// has them, or its elevated run does), the target runs once, and the exit
// code comes back; into a given destination, and below TEMP.
void Admin() {
  std::string out = work + "\\out", log = work + "\\admin.log";
  FreshFolder(out);
  int code = RunWithoutWindow("admin.exe", "/S /run /wait /D=" + out + " /log=" + log);
  EXPECT(code == 5, "admin.exe /S /run /wait: exit code %d, expected 5", code);
  // One run extracted and launched, whether this one or the elevated one.
  std::string got = ReadText(log);
  for (const char* once : {"written: target.exe", "launched: "}) {
    size_t at = got.find(once);
    EXPECT(at != std::string::npos && got.find(once, at + 1) == std::string::npos,
           "admin.exe: the log does not say \"%s\" once:\n%s", once, got.c_str());
  }
  std::vector<TargetRun> runs = Reported("admin");
  EXPECT(runs.size() == 1, "admin.exe: the target ran %d times, not once", (int)runs.size());
  if (runs.size() == 1)
    EXPECT(Lower(runs[0].folder) == Lower(out) && runs[0].arguments == std::vector<std::string>{"a b"},
           "admin.exe: the target ran in %s with %s", runs[0].folder.c_str(), Joined(runs[0].arguments).c_str());
  std::set<std::string> before = PackageFolders();
  code = RunWithoutWindow("admin-temp.exe", "/S");
  EXPECT(code == 6, "admin-temp.exe /S: exit code %d, expected 6", code);
  ExpectTempRun("admin-temp.exe", Reported("admin-temp"), {});
  EXPECT(PackageFolders() == before, "admin-temp.exe left a folder below TEMP");
}

// Launch commands with arguments on packages that extract where /D= says,
// with /S /run /wait: the program, named plainly or in quotes, runs in the
// destination with the arguments, and its code is the stub's.
void LaunchArguments() {
  struct Case {
    const char* name;
    int code;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {{"arguments", 3, {"two words", "plain"}}, {"quoted", 0, {"x"}}};
  for (const Case& c : cases) {
    std::string out = work + "\\out";
    FreshFolder(out);
    int code = RunWithoutWindow(std::string(c.name) + ".exe", "/S /run /wait /D=" + out);
    EXPECT(code == c.code, "%s.exe /S /run /wait: exit code %d, expected %d", c.name, code, c.code);
    std::vector<TargetRun> runs = Reported(c.name);
    if (runs.size() != 1) {
      Fail("%s.exe: the target ran %d times, not once", c.name, (int)runs.size());
      continue;
    }
    EXPECT(Lower(runs[0].folder) == Lower(out), "%s.exe: the target ran in %s, not %s", c.name,
           runs[0].folder.c_str(), out.c_str());
    EXPECT(runs[0].arguments == c.arguments, "%s.exe: the target got %s, not %s", c.name,
           Joined(runs[0].arguments).c_str(), Joined(c.arguments).c_str());
  }
}

// Runs refused for their switches still say why in the log: /D= on a
// package below TEMP (exit 3, no folder made, nothing run), a switch that
// no package knows, refused before the package is opened, and a password
// given twice; the header line and the reason show a password's switch
// without its value.
void InstallerRefusals() {
  struct Case {
    const char* fixture;
    std::string arguments;
    std::string destination;  // the header's: proposed (TEMP's value) by then, or none yet
    std::string refused;      // the argument named in the log
    const char* after;        // what the log holds after the refusal
    std::string shown;        // the header's switches, when not the arguments
  };
  char temp[MAX_PATH] = "";
  GetEnvironmentVariableA("TEMP", temp, MAX_PATH);
  std::string log = work + "\\refused.log", out = work + "\\out";
  const Case cases[] = {
      {"temp7.exe", "/S /D=" + out + " /log=" + log, temp, "/D=" + out,
       "0 written, 0 kept, 0 passed over, 0 failed\r\n", ""},
      {"small.exe", "/S /bogus /log=" + log, "none", "/bogus", "", ""},
      {"small.exe", "/S /P=s3cret /bogus /log=" + log, "none", "/bogus", "", "/S /P=... /bogus /log=" + log},
      {"small.exe", "/S -p=s3cret /P=other /log=" + log, "none", "/P=...", "", "/S /P=... /P=... /log=" + log},
  };
  for (const Case& c : cases) {
    DeleteFileA(log.c_str());
    std::set<std::string> before = PackageFolders();
    int code = RunWithoutWindow(c.fixture, c.arguments);
    EXPECT(code == 3, "%s %s: exit code %d, expected 3", c.fixture, c.arguments.c_str(), code);
    EXPECT(PackageFolders() == before, "%s %s made a folder below TEMP", c.fixture, c.arguments.c_str());
    std::string expected = LogHeader(work + "\\pkg\\setup.exe", c.destination,
                                     c.shown.empty() ? c.arguments : c.shown) + "refused: " +
                           c.refused + ": not a switch of this package, or not with the others.  /? lists them.\r\n" +
                           c.after;
    std::string got = LogWithoutTimes(log);
    EXPECT(got == expected, "%s %s: the log says:\n%s\nexpected:\n%s", c.fixture, c.arguments.c_str(), got.c_str(),
           expected.c_str());
  }
  EXPECT(!FileExists("W:\\reports\\temp7.txt"), "the refused run started the target");
}

}  // namespace

std::map<std::string, Scenario> InstallerScenarios() {
  return {
      {"temp-silent", TempSilent}, {"temp-wizard", TempWizard},           {"temp-damaged", TempDamaged},
      {"admin", Admin},            {"launch-arguments", LaunchArguments}, {"installer-refusals", InstallerRefusals},
  };
}
