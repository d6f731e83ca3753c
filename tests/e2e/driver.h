// The end-to-end test driver's view of a running package: start it, find its
// windows and controls, read them, press and type, wait for it to end.
//
// Runs under the same Wine as the stub, in another process: every call here
// works across processes (messages that carry text are marshalled by the
// system). Waits poll with a deadline; nothing blocks without one.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// A failed expectation is recorded and the scenario goes on; the driver's
// exit code says whether any was recorded.
void Fail(const char* format, ...);
int FailureCount();
// A line of the driver's log saying what it does or waits for, with the
// milliseconds since it started: when a scenario hangs, the last lines say
// where.
void Trace(const char* format, ...);
// Kills, as a failure, every package of the scenario that still runs.
void EndLeftovers();
#define EXPECT(condition, ...) \
  do {                         \
    if (!(condition)) Fail(__VA_ARGS__); \
  } while (0)

struct Package {
  PROCESS_INFORMATION process = {};
  HWND main = 0;  // the wizard's main window once it is shown
};

// Starts exe with folder as its current folder (as Explorer does). False,
// with a failure recorded, when it cannot be started.
bool Launch(Package& package, const std::string& exe, const std::string& folder,
            const std::string& arguments = "");
// Launches exe and waits for its main window. False, with a failure
// recorded, when it does not show.
bool Start(Package& package, const std::string& exe, const std::string& folder);
// Waits for the process to end; its exit code, or -1 after killing it on
// timeout.
int WaitExit(Package& package, int timeoutMs = 20000);
bool HasEnded(Package& package, int timeoutMs);
// Waits for the process to end, watching all along for a window of its own:
// a visible top-level window, or one of the wizard's class or a dialog's,
// shown or not (the system's hidden helper windows do not count). The exit
// code, or -1 after killing it on timeout; *window the first such window's
// class name, empty when none appeared.
int WaitExitWatchingWindows(Package& package, std::string* window, int timeoutMs = 20000);

// A visible top-level window of the process with this title, or 0 on
// timeout; WaitDialog takes only dialogs and message boxes (class #32770).
HWND WaitWindow(Package& package, const char* title, int timeoutMs = 10000);
HWND WaitDialog(Package& package, const char* title, int timeoutMs = 10000);
// The child of parent with this identifier, or 0: GetDlgItem, one window at
// a time. Wine 10's GetDlgItem asks the server for the list of the first
// child's siblings, and the server walks that list for ever when the child
// it starts from is not in its parent's order (a control that the package is
// creating as the driver looks): every Wine process of the prefix then waits
// on the server. Each step here asks for one window and cannot loop.
HWND DialogItem(HWND parent, int id);
// The child with this identifier and (when given) this text, or 0 on timeout.
HWND WaitChild(HWND parent, int id, const char* text = 0, int timeoutMs = 10000);
// True when no such dialog appears within timeoutMs.
bool NoDialog(Package& package, const char* title, int timeoutMs);
// A top-level window of the process of this class, shown or not, or 0.
HWND FindWindowOfClass(Package& package, const char* className);
// What a failed wait saw of the package: whether it runs, and each of its
// top-level windows (class, title, shown or hidden; a message box's text).
std::string DescribePackage(Package& package);

std::string Text(HWND window);
std::string ClassName(HWND window);
DWORD Style(HWND window);
DWORD ExStyle(HWND window);
// The window's rectangle in its parent's client coordinates.
RECT PlaceInParent(HWND window);
// The static text of a message box (the only one without an identifier of
// its own), or its first static when a dialog.
std::string MessageText(HWND box);

// Input, posted so that the target's own handling (which may run a whole
// extraction) never blocks the driver.
void Click(HWND button);
void ClickId(HWND parent, int id);
void PressKey(HWND target, UINT key);
// The key goes to the window that has the keyboard focus in the package's
// thread (the main window itself when no control has taken it).
void PressKeyInFocus(Package& package, UINT key);
void TypeText(HWND edit, const std::string& text);
void SetText(HWND edit, const std::string& text);

// Pixel colour of the screen at a point in a window's client coordinates.
COLORREF ClientPixel(HWND window, int x, int y);
// Has the window, as on screen, saved to folder\NAME.png: prints "shot NAME
// X Y WIDTH HEIGHT" (its place on the desktop) and waits for the file, which
// the script running the driver cuts from the X display. False on timeout.
bool Photograph(HWND window, const std::string& name, const std::string& folder);

// Files.
bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
std::string ReadText(const std::string& path);
bool WriteText(const std::string& path, const std::string& content);
// Deletes path and everything below it, then creates it empty.
void FreshFolder(const std::string& path);
bool CopyInto(const std::string& from, const std::string& folder, const std::string& name);
bool WaitFile(const std::string& path, int timeoutMs);
// Every file and folder below folder, one a line, with its size, attributes
// and time of last write: equal listings mean nothing was written.
std::string Listing(const std::string& folder);

// Names outside the ANSI code page, through the wide-character calls: text
// and paths are UTF-8 on the driver's side. The window's text; the static
// text of a message box.
std::string WideText(HWND window);
std::string WideMessageText(HWND box);
std::string ReadWide(const std::string& path);
bool WriteWide(const std::string& path, const std::string& content);
// Opens path for reading and writing without sharing: no other process can
// open or delete it until the handle is closed.
HANDLE HoldWide(const std::string& path);
// Every file and folder below folder, one a line, sorted: a folder as
// "NAME\", a file as "NAME: CONTENTS" (names relative to folder, with '\').
std::string WideTree(const std::string& folder);

void Pause(int ms);

// The wizard's two fonts, made and measured the way the wizard makes them.
struct WizardFonts {
  HFONT title, body;
  int titleHeight, bodyHeight;  // of "Xj"
};
WizardFonts MakeWizardFonts();
SIZE TextExtent(HFONT font, const std::string& text);
// True when the screen shows text, drawn in font with the button-face
// colours, at (x, y) of window's client area, pixel for pixel.
bool ShowsText(HWND window, HFONT font, const std::string& text, int x, int y);
// True when the icon control shows icon, drawn at its top left corner on
// the colour found there (the corners of the system's icons are clear).
bool ShowsIcon(HWND control, HICON icon);
