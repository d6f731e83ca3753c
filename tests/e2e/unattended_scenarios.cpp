// The end-to-end scenarios of the switches: packages run silent (no window
// may appear: the driver watches for one all along), passive, with a given
// destination, run-and-wait, and the command lines that are refused.
#include <string.h>

#include <map>
#include <sstream>
#include <string>

#include "scenarios.h"
#include "wizard.h"

namespace {

const char kTitle[] = "Kestrune Self-Extracting Archive";

// A run of a fixture package, copied into WORK\pkg (its folder, cleared),
// with a command line; the folders it names are below WORK.
struct Run {
  std::string fixture;    // a package, or a set's folder with "\\setup.exe"
  std::string arguments;  // the command line after the program
  int exitCode;
};

// Starts fixture in WORK\pkg with arguments, without waiting for a window.
bool StartWith(Package& p, const std::string& fixture, const std::string& arguments) {
  std::string folder = work + "\\pkg";
  Trace("package %s %s", fixture.c_str(), arguments.c_str());
  FreshFolder(folder);
  if (!CopyInto(Fixture(fixture), folder, "setup.exe")) Fail("cannot copy %s", fixture.c_str());
  return Launch(p, folder + "\\setup.exe", folder, arguments);
}

// Runs a silent package to its end: its exit code as expected, and no
// window of its own at any time.
void RunSilent(const Run& run) {
  Package p;
  if (!StartWith(p, run.fixture, run.arguments)) return;
  std::string window;
  int code = WaitExitWatchingWindows(p, &window);
  EXPECT(code == run.exitCode, "%s %s: exit code %d, expected %d", run.fixture.c_str(), run.arguments.c_str(),
         code, run.exitCode);
  EXPECT(window.empty(), "%s %s showed a window: %s", run.fixture.c_str(), run.arguments.c_str(), window.c_str());
}

void ExpectSame(const std::string& got, const std::string& payload) {
  EXPECT(FileExists(got) && ReadText(got) == ReadText(Fixture(payload)), "%s: missing or not %s", got.c_str(),
         payload.c_str());
}

void ExpectLog(const std::string& log, const std::string& expected) {
  std::string got = ReadText(log);
  EXPECT(got == expected, "%s says:\n%s\nexpected:\n%s", log.c_str(), got.c_str(), expected.c_str());
}

// /? and /h: the box of switches and exit codes; OK ends with 0.
// Each switch of the /? box on a line of its own: no switch's line is wider
// than the box's text, which the box wraps at, in the font message boxes
// are written in.
void ExpectSwitchesOnOneLine(HWND box, const std::string& text) {
  HWND shown = DialogItem(box, 0xFFFF);
  RECT room = {};
  GetClientRect(shown, &room);
  NONCLIENTMETRICSA metrics = {};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  HFONT font = CreateFontIndirectA(&metrics.lfMessageFont);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] != '/' || line.find(": ") == std::string::npos) continue;
    long width = TextExtent(font, line).cx;
    EXPECT(width <= room.right, "the /? box wraps \"%s\": %ld pixels wide, the box's text %ld", line.c_str(),
           width, room.right);
  }
  DeleteObject(font);
}

void SwitchHelp() {
  for (const char* help : {"/?", "-H"}) {
    Package p;
    if (!StartWith(p, "small.exe", help)) return;
    HWND box = WaitDialog(p, kTitle);
    if (!box) return Fail("%s showed no box", help);
    std::string text = MessageText(box);
    for (const char* shown : {"/S, /silent", "/passive", "/D=PATH", "/O=all, /O=none, /O=ask", "/P=PASSWORD",
                              "other processes can see it", "/run", "/wait", "/log=FILE", "Exit codes",
                              "0  success", "3  usage error", "4  stopped"})
      EXPECT(text.find(shown) != std::string::npos, "%s: the box does not say \"%s\":\n%s", help, shown,
             text.c_str());
    ExpectSwitchesOnOneLine(box, text);
    ClickId(box, IDOK);
    int code = WaitExit(p);
    EXPECT(code == 0, "%s: exit code %d, expected 0", help, code);
  }
}

// Silent runs of a plain, an encrypted, a confirm-overwrite package and a
// set of volumes: the files, the exit codes, the log, and never a window.
void Silent() {
  std::string out = work + "\\out", log = work + "\\run.log";
  FreshFolder(out);
  RemoveDirectoryA(out.c_str());  // the run creates it
  RunSilent({"small.exe", "/S /D=" + out + " /log=" + log, 0});
  for (const char* name : {"a.txt", "sub\\b.txt", "marker.exe"}) ExpectSame(out + "\\" + name, std::string("small\\") + name);
  EXPECT(!FileExists(out + "\\launched.txt"), "a silent run without /run opened the launch command");
  ExpectLog(log, "written: a.txt\r\nwritten: sub\\b.txt\r\nwritten: marker.exe\r\n"
                 "3 written, 0 kept, 0 passed over, 0 failed\r\n");

  // Encrypted: with /P, each way of quoting a folder with a space; without, stopped.
  for (const char* quoted : {"\"/D=%s\\pw dir\"", "/D=\"%s\\pw dir\""}) {
    FreshFolder(out);
    char destination[300];
    wsprintfA(destination, quoted, out.c_str());
    RunSilent({"pw.exe", "-s /p=kestrune " + std::string(destination), 0});
    ExpectSame(out + "\\pw dir\\secret.txt", "pw\\secret.txt");
    ExpectSame(out + "\\pw dir\\after.txt", "pw\\after.txt");
  }
  FreshFolder(out);
  DeleteFileA(log.c_str());
  RunSilent({"pw.exe", "/silent /D=" + out + " /log=" + log, 4});
  EXPECT(!FileExists(out + "\\secret.txt"), "secret.txt was written without its password");
  ExpectLog(log, "stopped: secret.txt is encrypted, and no password was given\r\n"
                 "0 written, 0 kept, 0 passed over, 0 failed\r\n");

  // Confirm-overwrite over existing files: kept (exit 0), then replaced with /O=all.
  FreshFolder(out);
  for (const char* name : {"A.bin", "C.txt"}) WriteText(out + "\\" + name, "old");
  DeleteFileA(log.c_str());
  RunSilent({"over.exe", "/S /D=" + out + " /log=" + log, 0});
  EXPECT(ReadText(out + "\\A.bin") == "old" && ReadText(out + "\\C.txt") == "old", "an existing file was replaced");
  ExpectSame(out + "\\B.bin", "over\\B.bin");
  ExpectLog(log, "kept: A.bin\r\nwritten: B.bin\r\nkept: C.txt\r\nwritten: D.txt\r\nwritten: E.txt\r\n"
                 "3 written, 2 kept, 0 passed over, 0 failed\r\n");
  RunSilent({"over.exe", "/S /O=all /D=" + out + " /log=" + log, 0});
  ExpectSame(out + "\\A.bin", "over\\A.bin");
  ExpectSame(out + "\\C.txt", "over\\C.txt");

  // A set of volumes: whole, and without its second part (stopped).
  std::string set = work + "\\set";
  for (bool whole : {true, false}) {
    FreshFolder(set);
    FreshFolder(out);
    DeleteFileA(log.c_str());
    for (int part : {1, 2, 3}) {
      std::string name = part == 1 ? "setup.exe" : "setup-" + std::to_string(part) + ".exe";
      if (whole || part != 2) CopyInto(Fixture("multi-set\\" + name), set, name);
    }
    Package p;
    if (!Launch(p, set + "\\setup.exe", set, "/S /D=" + out + " /log=" + log)) return;
    std::string window;
    int code = WaitExitWatchingWindows(p, &window);
    EXPECT(window.empty(), "the set showed a window: %s", window.c_str());
    EXPECT(code == (whole ? 0 : 4), "the set %s: exit code %d", whole ? "whole" : "without volume 2", code);
    if (whole) {
      for (const char* name : {"m1.txt", "m2.bin", "m3.txt"}) ExpectSame(out + "\\" + name, std::string("multi\\") + name);
      ExpectLog(log, "written: m1.txt\r\nwritten: m2.bin\r\nwritten: m3.txt\r\n"
                     "3 written, 0 kept, 0 passed over, 0 failed\r\n");
    } else {
      std::string got = ReadText(log);
      EXPECT(got.find("stopped: volume 2 of the set is not beside the package\r\n") != std::string::npos &&
                 got.find("m3.txt") == std::string::npos,
             "the log of the set without volume 2 says:\n%s", got.c_str());
    }
  }
}

// /passive: the Extracting page alone, Cancel asks and stops with 4; a
// whole run closes itself with 0.
void Passive() {
  std::string out = work + "\\out";
  FreshFolder(out);
  Package p;
  if (!StartWith(p, "big.exe", "/passive /D=" + out)) return;
  HWND main = WaitWindow(p, kTitle);
  if (!main) return Fail("the passive run showed no window");
  p.main = main;
  EXPECT(!OnPage(main, kWelcome) && !OnPage(main, kDestination), "the passive run showed Welcome or Destination");
  if (!WaitPage(p, kExtracting)) return;
  ClickId(main, kCancel);
  HWND dialog = WaitDialog(p, "Abort Extraction");
  if (!dialog) return Fail("Cancel on a passive run did not ask");
  ClickId(dialog, kAbortCancel);
  int code = WaitExit(p);
  EXPECT(code == 4, "a cancelled passive run: exit code %d, expected 4", code);

  FreshFolder(out);
  Package q;
  if (!StartWith(q, "small.exe", "/passive /D=" + out)) return;
  bool sawComplete = false, sawOther = false;
  Trace("watching the whole passive run of process %lu until it ends", q.process.dwProcessId);
  for (DWORD start = GetTickCount(); !HasEnded(q, 5);) {
    if (GetTickCount() - start > 60000) {
      Fail("the whole passive run did not end within 60 s");
      break;
    }
    HWND window = FindWindowOfClass(q, kTitle);
    if (window && OnPage(window, kComplete)) sawComplete = true;
    if (window && (OnPage(window, kWelcome) || OnPage(window, kDestination))) sawOther = true;
    if (FindWindowOfClass(q, "#32770")) sawOther = true;
  }
  EXPECT(!sawComplete && !sawOther, "a passive run showed another page or a question");
  code = WaitExit(q, 0);
  EXPECT(code == 0, "a whole passive run: exit code %d, expected 0", code);
  for (const char* name : {"a.txt", "sub\\b.txt"}) ExpectSame(out + "\\" + name, std::string("small\\") + name);
}

// /D= without /S: the Destination page shows the folder given.
void DestinationSwitch() {
  std::string folder = work + "\\given folder";
  Package p;
  if (!StartWith(p, "small.exe", "\"/D=" + folder + "\"")) return;
  p.main = WaitWindow(p, kTitle);
  if (!p.main || !WaitPage(p, kWelcome)) return Fail("/D= without /S showed no Welcome page");
  ClickId(p.main, kNext);
  if (!WaitPage(p, kDestination)) return;
  std::string shown = Text(DialogItem(p.main, kInfo));
  EXPECT(shown == folder, "the Destination page shows \"%s\", not \"%s\"", shown.c_str(), folder.c_str());
  ClickId(p.main, kCancel);
  int code = WaitExit(p);
  EXPECT(code == 4, "Cancel with switches: exit code %d, expected 4", code);
}

// /run /wait: the stub ends with the launched program's 7, after it ran in
// the destination; /run alone ends with 0 before it.
void RunWait() {
  std::string out = work + "\\out";
  FreshFolder(out);
  RunSilent({"waited.exe", "/S /run /wait /D=" + out, 7});
  EXPECT(ReadText(out + "\\launched.txt") == out, "waited for: launched.txt says \"%s\"",
         ReadText(out + "\\launched.txt").c_str());
  FreshFolder(out);
  RunSilent({"waited.exe", "/S /D=" + out + " /run", 0});
  EXPECT(!FileExists(out + "\\launched.txt"), "/run without /wait waited for the program");
  EXPECT(WaitFile(out + "\\launched.txt", 15000) && ReadText(out + "\\launched.txt") == out,
         "/run without /wait: the program did not run in the destination");
  // A launch command that cannot be opened: exit 1, and no error box, with
  // /wait or without.
  for (const char* wait : {" /wait", ""}) {
    FreshFolder(out);
    RunSilent({"unopened.exe", "/S /run" + std::string(wait) + " /D=" + out, 1});
    EXPECT(FileExists(out + "\\w.txt"), "unopened.exe: w.txt was not extracted");
  }
}

// Faulty command lines: exit 3, nothing extracted; a box unless /S, which
// names a password switch without its value.
void BadSwitches() {
  std::string out = work + "\\out";
  // The last two give a switch two different values (the first with the /D= added below).
  const char* lines[] = {"/S /bogus", "/S /wait", "/S /O=ask", "/S /D",        "/S /passive",
                         "/S /D=",    "/S /run=1", "/S /D=W:\\elsewhere", "/S /O=all /O=none"};
  for (const char* line : lines) {
    FreshFolder(out);
    RunSilent({"small.exe", std::string(line) + " /D=" + out, 3});
    EXPECT(Listing(out).empty(), "%s: something was extracted", line);
  }
  FreshFolder(out);
  Package p;
  if (!StartWith(p, "small.exe", "/bogus /D=" + out)) return;
  HWND box = WaitDialog(p, kTitle);
  if (!box) return Fail("/bogus without /S showed no box");
  EXPECT(MessageText(box).find("/bogus") == 0, "the box says \"%s\"", MessageText(box).c_str());
  ClickId(box, IDOK);
  int code = WaitExit(p);
  EXPECT(code == 3, "/bogus: exit code %d, expected 3", code);
  EXPECT(Listing(out).empty(), "/bogus: something was extracted");

  // A password too long to take is refused without being shown.
  std::string secret;
  for (int i = 0; i < 40; i++) secret += "s3cret";
  Package q;
  if (!StartWith(q, "small.exe", "/P=" + secret + " /D=" + out)) return;
  box = WaitDialog(q, kTitle);
  if (!box) return Fail("a password too long showed no box");
  std::string text = MessageText(box);
  EXPECT(text.find("/P=") == 0 && text.find("s3cret") == std::string::npos, "the box says \"%s\"", text.c_str());
  ClickId(box, IDOK);
  code = WaitExit(q);
  EXPECT(code == 3, "a password too long: exit code %d, expected 3", code);
  EXPECT(Listing(out).empty(), "a password too long: something was extracted");
}

}  // namespace

// Names Windows would take for a file written before them, or change, or
// refuse: passed over and logged, the earlier files kept, exit 1; a link
// written as a file holding its target is logged so. Then a
// log that cannot be written (exit 1), and a password tried in its UTF-8
// form (zip on Linux encrypts with it).
void WindowsNames() {
  std::string out = work + "\\out", log = work + "\\names.log";
  FreshFolder(out);
  DeleteFileA(log.c_str());
  RunSilent({"windows-names.exe", "/S /D=" + out + " /log=" + log, 1});
  const std::string clash = " (Windows takes its name for a file written before it)\r\n";
  const std::string unsafe =
      " (unsafe name: outside the destination, a device, empty, with a NUL byte, not the UTF-8 it claims, "
      "or one Windows changes or refuses)\r\n";
  std::string expected;
  for (const char* pair : {"\xC5\x81.txt|\xC5\x82.txt", "\xEF\xBC\xA1|\xEF\xBD\x81", "Same.txt|same.txt",
                           "dup|dup", "d\\x|d\\\\x"}) {
    std::string both = pair;
    size_t bar = both.find('|');
    expected += "written: " + both.substr(0, bar) + "\r\npassed over: " + both.substr(bar + 1) + clash;
  }
  expected += "written: x\r\n";
  for (const char* refused : {"x.", "blank ", "a<b", "q?", "pipe|"}) expected += "passed over: " + std::string(refused) + unsafe;
  expected += "written: a\\b\r\npassed over: a\\b" + unsafe +
              "passed over: link (a symbolic link, written as a file holding its target)\r\n"
              "7 written, 0 kept, 12 passed over, 0 failed\r\n";
  ExpectLog(log, expected);
  for (const char* name : {"Same.txt", "dup", "d\\x"})
    EXPECT(ReadText(out + "\\" + name) == "first", "%s is \"%s\"", name, ReadText(out + "\\" + name).c_str());
  EXPECT(ReadText(out + "\\a\\b") == "the real one", "a\\b is \"%s\"", ReadText(out + "\\a\\b").c_str());
  EXPECT(ReadText(out + "\\x") == "x" && !FileExists(out + "\\blank"), "a refused name was written");
  EXPECT(ReadText(out + "\\link") == "x", "link is \"%s\", expected its target", ReadText(out + "\\link").c_str());

  FreshFolder(out);
  RunSilent({"small.exe", "/S /D=" + out + " /log=Z:\\dev\\full", 1});
  ExpectSame(out + "\\a.txt", "small\\a.txt");

  // A disk that fills up: each file that does not fit fails with the
  // system's reason.
  std::string disk = ReadText(Fixture("full-disk.txt"));
  if (disk == "<missing>") {
    Trace("no small disk could be mounted: the full disk is not tried");
  } else {
    DeleteFileA(log.c_str());
    RunSilent({"big.exe", "/S /D=" + disk + "\\out /log=" + log, 1});
    // The system's own text for a full disk, its full stop and line break cut.
    char full[200] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, 0, ERROR_DISK_FULL, 0, full,
                   sizeof full, 0);
    std::string reason = full;
    while (!reason.empty() && strchr("\r\n.", reason.back())) reason.pop_back();
    std::string got = ReadText(log);
    EXPECT(!reason.empty() && got.find("failed: part00.txt (cannot write it: " + reason + ")\r\n") != std::string::npos,
           "the log of the full disk says:\n%s", got.c_str());
  }

  FreshFolder(out);
  RunSilent({"pw-utf8.exe", "/S /P=p\u00e4ssw\u00f6rd /D=" + out, 0});
  EXPECT(ReadText(out + "\\utf8.txt") == "opened by the UTF-8 form\r\n", "utf8.txt is \"%s\"",
         ReadText(out + "\\utf8.txt").c_str());
}

// AES-256 packages of 7-Zip's archive and of ksfx's own, silent with /P=:
// the files; a wrong password stops the run before anything is written
// (exit 4); an entry whose data was changed fails its authentication and
// leaves no file, the others are written (exit 1).
void AesSilent() {
  std::string out = work + "\\out", log = work + "\\run.log";
  const char* names[] = {"secret.txt", "data.bin", "note.txt"};
  for (const char* fixture : {"aes-7z.exe", "aes-ours.exe"}) {
    FreshFolder(out);
    RunSilent({fixture, "/S /P=kestrune /D=" + out, 0});
    for (const char* name : names) ExpectSame(out + "\\" + name, std::string("aes\\") + name);

    FreshFolder(out);
    DeleteFileA(log.c_str());
    RunSilent({fixture, "/S /P=wrong /D=" + out + " /log=" + log, 4});
    for (const char* name : names)
      EXPECT(!FileExists(out + "\\" + name), "%s: %s was written under a wrong password", fixture, name);
  }
  // A password beyond the ANSI code page opens AES entries in its UTF-8 form.
  FreshFolder(out);
  RunSilent({"aes-greek.exe", "/S /P=\u03ba\u03bb\u03b5\u03b9\u03b4\u03af /D=" + out, 0});
  for (const char* name : names) ExpectSame(out + "\\" + name, std::string("aes\\") + name);
  FreshFolder(out);
  RunSilent({"aes-greek.exe", "/S /P=\u03ba\u03bb\u03b5\u03b9\u03b4\u03b9 /D=" + out, 4});
  EXPECT(!FileExists(out + "\\secret.txt"), "secret.txt was written under a wrong Greek password");
  FreshFolder(out);
  DeleteFileA(log.c_str());
  RunSilent({"aes-tampered.exe", "/S /P=kestrune /D=" + out + " /log=" + log, 1});
  EXPECT(!FileExists(out + "\\secret.txt"), "the tampered secret.txt was left");
  ExpectSame(out + "\\data.bin", "aes\\data.bin");
  ExpectSame(out + "\\note.txt", "aes\\note.txt");
  std::string got = ReadText(log);
  EXPECT(got.find("failed: secret.txt") != std::string::npos && got.find("2 written") != std::string::npos,
         "%s says:\n%s", log.c_str(), got.c_str());
}

std::map<std::string, Scenario> UnattendedScenarios() {
  return {
      {"switch-help", SwitchHelp},   {"silent", Silent},         {"passive", Passive},
      {"destination-switch", DestinationSwitch}, {"run-wait", RunWait}, {"bad-switches", BadSwitches},
      {"windows-names", WindowsNames},
      {"aes-silent", AesSilent},
  };
}
