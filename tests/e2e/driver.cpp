// Window, input and file helpers of the end-to-end driver.
#include "driver.h"

#include <stdarg.h>
#include <stdio.h>

#include <map>
#include <set>

namespace {

// Counted by Fail and read through FailureCount; a failure does not stop the scenario by itself.
int failures;
// Every package started, so that none outlives the scenario.
std::vector<HANDLE> started;
// Set while the program's globals are initialised; the times Trace prints count from here.
DWORD driverStart = GetTickCount();
// The top-level windows of packages already traced.
std::set<HWND> seen;

// Traces a window of a package the first time a search meets it. Its text
// is the one the system keeps: asking the window could block on it.
void TraceNewWindow(HWND window) {
  if (!seen.insert(window).second) return;
  char text[200] = "";
  GetWindowTextA(window, text, sizeof text);
  Trace("window %p: class \"%s\", \"%s\", %s", (void*)window, ClassName(window).c_str(), text,
        IsWindowVisible(window) ? "shown" : "hidden");
}

// "running", "ended with N", or why the state cannot be read.
std::string ProcessState(HANDLE process) {
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) return "unknown (error " + std::to_string(GetLastError()) + ")";
  // STILL_ACTIVE is 259, which a program may also return as its exit code. The wait of 0 ms tells
  // the two apart: a process that ended with 259 is signalled, so it falls through to "ended with
  // 259".
  if (code == STILL_ACTIVE && WaitForSingleObject(process, 0) == WAIT_TIMEOUT) return "running";
  return "ended with " + std::to_string(code);
}

// What FindTopWindow hands to MatchTopWindow through the LPARAM; found stays 0 when no window
// matches.
struct Search {
  DWORD pid;
  const char* title;      // or 0 for any; a window with a title is a shown one
  const char* className;  // or 0 for any
  HWND found;
};

// EnumWindows calls this for each top-level window until it returns FALSE, so the first match
// wins.
BOOL CALLBACK MatchTopWindow(HWND window, LPARAM data) {
  Search* search = (Search*)data;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == search->pid) TraceNewWindow(window);
  // The process is compared first, so that Text, which sends a message and may wait up to 5
  // seconds, only goes to shown windows of the package.
  if (pid != search->pid || (search->title && (!IsWindowVisible(window) ||
                                               Text(window) != search->title)) ||
      (search->className && ClassName(window) != search->className))
    return TRUE;
  search->found = window;
  return FALSE;
}

HWND FindTopWindow(Package& package, const char* title, const char* className) {
  Search search = {package.process.dwProcessId, title, className, 0};
  EnumWindows(MatchTopWindow, (LPARAM)&search);
  return search.found;
}

// Polls find() every 5 ms until it gives a window or the time is up.
template <typename Find>
HWND Poll(int timeoutMs, Find find) {
  // The first look comes before the time is checked, so even a timeout of 0 looks at least once.
  // The unsigned subtraction stays right when the tick count wraps. A slow find() can overrun the
  // limit, as the time is only checked between looks.
  DWORD start = GetTickCount();
  for (;;) {
    HWND window = find();
    if (window || (int)(GetTickCount() - start) > timeoutMs) return window;
    Sleep(5);
  }
}

}  // namespace

// Prints and counts the failure, then returns: a caller that cannot go on must leave by itself.
// The flush puts the line out at once, even if the scenario hangs later.
void Fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  printf("  FAIL: ");
  vprintf(format, args);
  printf("\n");
  fflush(stdout);
  va_end(args);
  failures++;
}

int FailureCount() { return failures; }

void Trace(const char* format, ...) {
  va_list args;
  va_start(args, format);
  printf("  at %lu ms: ", (unsigned long)(GetTickCount() - driverStart));
  vprintf(format, args);
  printf("\n");
  fflush(stdout);
  va_end(args);
}

// Ends whatever the scenario left running, each as a failure, and closes the handles Launch put
// aside. Packages that WaitExit has seen end, or has killed, are already signalled here and only
// have their handle closed.
void EndLeftovers() {
  for (HANDLE process : started) {
    if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
      Trace("a package still runs at the end: %s", ProcessState(process).c_str());
      Fail("a package was still running at the end of the scenario; killed");
      TerminateProcess(process, 99);
      WaitForSingleObject(process, 5000);
    }
    CloseHandle(process);
  }
  started.clear();
}

namespace {

std::wstring Widen(const std::string& utf8) {
  // UTF-8 never needs more UTF-16 units than it has bytes, so the size plus one for the terminator
  // is enough.
  std::wstring wide(utf8.size() + 1, L'\0');
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], (int)wide.size());
  // The count includes the terminator: "abc" gives 4 and the string keeps 3. A failed conversion
  // gives 0 and an empty string.
  wide.resize(n > 0 ? n - 1 : 0);
  return wide;
}

}  // namespace

// The command line is UTF-8, so that a switch may carry any character.
bool Launch(Package& package, const std::string& exe, const std::string& folder,
            const std::string& arguments) {
  STARTUPINFOW startup = {sizeof startup};
  // The program's path is quoted because it may hold spaces. The string must be a writable one of
  // our own, since CreateProcessW may change the command line in place.
  std::wstring command = Widen("\"" + exe + "\"" + (arguments.empty() ? "" : " " + arguments));
  Trace("starting %s %s in %s", exe.c_str(), arguments.c_str(), folder.c_str());
  if (!CreateProcessW(Widen(exe).c_str(), &command[0], 0, 0, FALSE, 0, 0, Widen(folder).c_str(), &startup,
                      &package.process)) {
    Fail("cannot start %s (error %lu)", exe.c_str(), GetLastError());
    return false;
  }
  Trace("started process %lu", package.process.dwProcessId);
  HANDLE copy;
  // WaitExit closes the package's own handles, so EndLeftovers needs a handle of its own to the
  // same process.
  DuplicateHandle(GetCurrentProcess(), package.process.hProcess, GetCurrentProcess(), &copy, 0,
                  FALSE, DUPLICATE_SAME_ACCESS);
  started.push_back(copy);
  return true;
}

// Starts the package and waits for its main window, which most other helpers take as the place to
// look. If the window does not come, the process is left running and EndLeftovers ends it.
bool Start(Package& package, const std::string& exe, const std::string& folder) {
  if (!Launch(package, exe, folder)) return false;
  package.main = WaitWindow(package, "Kestrune Self-Extracting Archive", 30000);
  if (!package.main)
    Fail("the main window of %s did not appear within 30000 ms: %s", exe.c_str(), DescribePackage(package).c_str());
  return package.main != 0;
}

// False for a package without a process too, which is the state WaitExit leaves after a normal
// end. A timeout of 0 just asks.
bool HasEnded(Package& package, int timeoutMs) {
  return package.process.hProcess &&
         WaitForSingleObject(package.process.hProcess, timeoutMs) == WAIT_OBJECT_0;
}

// Gives the exit code, or -1 when there is no process or it had to be killed. The kill is counted
// as a failure, so -1 from a hung package does not pass unnoticed.
int WaitExit(Package& package, int timeoutMs) {
  if (!package.process.hProcess) return -1;
  Trace("waiting up to %d ms for process %lu to end", timeoutMs, package.process.dwProcessId);
  if (!HasEnded(package, timeoutMs)) {
    Trace("process %lu: %s", package.process.dwProcessId, ProcessState(package.process.hProcess).c_str());
    Fail("the package did not end within %d ms; killed", timeoutMs);
    TerminateProcess(package.process.hProcess, 99);
    // TerminateProcess returns before the process is gone; the wait lets it let go of its files
    // before the scenario continues.
    WaitForSingleObject(package.process.hProcess, 5000);
    return -1;
  }
  // The exit code must be read before the handles are closed. Clearing the structure afterwards
  // makes a second WaitExit return -1 instead of using closed handles.
  DWORD code = 0;
  GetExitCodeProcess(package.process.hProcess, &code);
  Trace("process %lu ended with %lu", package.process.dwProcessId, code);
  CloseHandle(package.process.hProcess);
  CloseHandle(package.process.hThread);
  package.process = {};
  return (int)code;
}

namespace {

struct WindowWatch {
  DWORD pid;
  std::string found;  // the class name of the first window of the package's own
};

// Keeps the first window that counts as the package's own: any shown one, and a dialog or main
// window even while hidden. Other hidden windows, such as helpers the system makes for a process,
// are passed over.
BOOL CALLBACK WatchTopWindow(HWND window, LPARAM data) {
  WindowWatch* watch = (WindowWatch*)data;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != watch->pid) return TRUE;
  TraceNewWindow(window);
  std::string name = ClassName(window);
  if (!IsWindowVisible(window) && name != "#32770" && name != "Kestrune Self-Extracting Archive")
    return TRUE;
  watch->found = name + " \"" + Text(window) + "\"";
  return FALSE;
}

}  // namespace

// For runs that should show no window: *window gets the class and text of the first one met, or
// stays empty. The enumeration goes on only until one is found, but the wait for the end
// continues.
int WaitExitWatchingWindows(Package& package, std::string* window, int timeoutMs) {
  WindowWatch watch = {package.process.dwProcessId, ""};
  Trace("watching process %lu for windows until it ends", package.process.dwProcessId);
  DWORD start = GetTickCount();
  // The wait of 2 ms inside HasEnded also sets the pace of the loop. A window that lives for less
  // than one round can be missed.
  while (package.process.hProcess && !HasEnded(package, 2)) {
    if (watch.found.empty()) EnumWindows(WatchTopWindow, (LPARAM)&watch);
    if ((int)(GetTickCount() - start) > timeoutMs) break;
  }
  *window = watch.found;
  // With no time left to wait, this either collects the exit code of a process that has ended or
  // kills one that passed the limit and reports the failure.
  return WaitExit(package, 0);
}

// Matches shown windows only, by their exact title. A miss is traced with the state of the package
// but is no failure here; the caller decides what 0 means.
HWND WaitWindow(Package& package, const char* title, int timeoutMs) {
  Trace("waiting up to %d ms for a window \"%s\" of process %lu", timeoutMs, title,
        package.process.dwProcessId);
  HWND window = Poll(timeoutMs, [&] { return FindTopWindow(package, title, 0); });
  if (!window) Trace("no such window: %s", DescribePackage(package).c_str());
  return window;
}

// "#32770" is the system's class for dialogs and message boxes. Asking for it keeps another window
// with the same title from being taken for the dialog.
HWND WaitDialog(Package& package, const char* title, int timeoutMs) {
  Trace("waiting up to %d ms for a dialog \"%s\" of process %lu", timeoutMs, title,
        package.process.dwProcessId);
  HWND dialog = Poll(timeoutMs, [&] { return FindTopWindow(package, title, "#32770"); });
  if (!dialog) Trace("no such dialog: %s", DescribePackage(package).c_str());
  return dialog;
}

// Success takes the whole timeout, as only its end shows that no dialog came; a dialog that does
// come gives false at once.
bool NoDialog(Package& package, const char* title, int timeoutMs) {
  return WaitDialog(package, title, timeoutMs) == 0;
}

// One look without waiting. With no title to match, hidden windows count too.
HWND FindWindowOfClass(Package& package, const char* className) {
  return FindTopWindow(package, 0, className);
}

namespace {

struct WindowList {
  DWORD pid;
  std::string text;
};

BOOL CALLBACK ListTopWindow(HWND window, LPARAM data) {
  WindowList* list = (WindowList*)data;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != list->pid) return TRUE;
  char title[200] = "";
  // Reads the title the system keeps, so that a hung package can still be described.
  GetWindowTextA(window, title, sizeof title);
  list->text += "; " + ClassName(window) + " \"" + title + "\" " + (IsWindowVisible(window) ? "shown" : "hidden");
  // Only shown dialogs are asked for their message. This does send a message to the window, so a
  // hung dialog adds "<no answer>" after the timeout of Text.
  if (ClassName(window) == "#32770" && IsWindowVisible(window)) {
    std::string message = MessageText(window);
    if (!message.empty()) list->text += " saying \"" + message + "\"";
  }
  return TRUE;
}

}  // namespace

// One line on the state of the process and its top-level windows, meant for failure messages:
// "process 12 running; #32770 "Error" shown saying "..."", for example.
std::string DescribePackage(Package& package) {
  if (!package.process.hProcess) return "no process";
  WindowList list = {package.process.dwProcessId, ""};
  EnumWindows(ListTopWindow, (LPARAM)&list);
  return "process " + std::to_string(package.process.dwProcessId) + " " +
         ProcessState(package.process.hProcess) + (list.text.empty() ? ", no window" : list.text);
}

// Looks through direct children only and gives the first with the id, or 0.
HWND DialogItem(HWND parent, int id) {
  // A bound as well: a window that is not in its parent's order has no
  // trustworthy next sibling.
  HWND child = GetWindow(parent, GW_CHILD);
  for (int steps = 0; child && steps < 1000; steps++, child = GetWindow(child, GW_HWNDNEXT))
    if (GetWindowLongA(child, GWL_ID) == id) return child;
  return 0;
}

// Waits until the child exists and, when text is given, reads exactly that. Looking the child up
// again on each round allows for a page that replaces its controls.
HWND WaitChild(HWND parent, int id, const char* text, int timeoutMs) {
  return Poll(timeoutMs, [&]() -> HWND {
    HWND child = DialogItem(parent, id);
    if (!child || (text && Text(child) != text)) return 0;
    return child;
  });
}

// The timeout keeps a hung package from hanging the driver. "<no answer>" then compares unequal to
// the expected text, so a polling caller simply tries again. Text beyond 2047 characters is cut.
std::string Text(HWND window) {
  char text[2048];
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, (LPARAM)text, SMTO_ABORTIFHUNG, 5000,
                           &length))
    return "<no answer>";
  return std::string(text, length);
}

std::string ClassName(HWND window) {
  char name[256];
  int length = GetClassNameA(window, name, sizeof name);
  return std::string(name, length > 0 ? length : 0);
}

DWORD Style(HWND window) { return GetWindowLongA(window, GWL_STYLE); }
DWORD ExStyle(HWND window) { return GetWindowLongA(window, GWL_EXSTYLE); }

// The rectangle is mapped as two points, from the screen to the parent's client area.
RECT PlaceInParent(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  MapWindowPoints(0, GetParent(window), (POINT*)&r, 2);
  return r;
}

// The text control of a system message box has the id 0xFFFF. A dialog without such a control
// gives an empty string.
std::string MessageText(HWND box) {
  HWND text = DialogItem(box, 0xFFFF);
  return text ? Text(text) : "";
}

// Posted, not sent: a button may open a modal dialog, and a sent click would not return before
// that dialog closes.
void Click(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

// Waits up to 5 seconds for the button, as the page holding it may still be on its way.
void ClickId(HWND parent, int id) {
  Trace("pressing button %d of window %p", id, (void*)parent);
  HWND button = WaitChild(parent, id, 0, 5000);
  if (!button) Fail("no button %d to press", id);
  Click(button);
}

// The last argument is what a keyboard would give: a repeat count of 1, and for the release also
// the two top bits, which say that the key was down and is going up.
void PressKey(HWND target, UINT key) {
  PostMessageA(target, WM_KEYDOWN, key, 1);
  PostMessageA(target, WM_KEYUP, key, 0xC0000001);
}

// Takes the focused window of the package's first thread, else its active window, else the main
// window. The key so reaches a dialog of that thread when one has the focus.
void PressKeyInFocus(Package& package, UINT key) {
  GUITHREADINFO info = {sizeof info};
  HWND target = package.main;
  if (GetGUIThreadInfo(package.process.dwThreadId, &info))
    target = info.hwndFocus ? info.hwndFocus : info.hwndActive ? info.hwndActive : package.main;
  PressKey(target, key);
}

// The loop variable is unsigned because a plain char would extend its sign: the byte 0xE4 would
// arrive as 0xFFFFFFE4. The messages are only queued, so the edit may not show the text yet on
// return.
void TypeText(HWND edit, const std::string& text) {
  for (unsigned char c : text) PostMessageA(edit, WM_CHAR, c, 1);
}

// Sends UTF-16 units, so a character outside the basic plane arrives as two messages.
void TypeWideText(HWND edit, const std::wstring& text) {
  for (wchar_t c : text) PostMessageW(edit, WM_CHAR, c, 1);
}

// Replaces the whole text in one step, without the single key messages of TypeText. It returns
// once the control has answered or the timeout is over, and does not tell which.
void SetText(HWND edit, const std::string& text) {
  DWORD_PTR result;
  SendMessageTimeoutA(edit, WM_SETTEXT, 0, (LPARAM)text.c_str(), SMTO_ABORTIFHUNG, 5000, &result);
}

// Read from the screen and not from the window, so a window lying on top gives its own colour.
COLORREF ClientPixel(HWND window, int x, int y) {
  POINT p = {x, y};
  ClientToScreen(window, &p);
  HDC screen = GetDC(0);
  COLORREF colour = GetPixel(screen, p.x, p.y);
  ReleaseDC(0, screen);
  return colour;
}

bool Photograph(HWND window, const std::string& name, const std::string& folder) {
  std::string shot = folder + "\\" + name + ".png";
  // An older picture of the same name would end the wait below at once, before the new one is
  // taken.
  DeleteFileA(shot.c_str());
  RECT r;
  GetWindowRect(window, &r);
  // The size is worked out from the corners: a window from 100,50 to 600,400 is printed as "100 50
  // 500 350". Whoever reads this output has 20 seconds to write the file.
  printf("shot %s %ld %ld %ld %ld\n", name.c_str(), r.left, r.top, r.right - r.left,
         r.bottom - r.top);
  return WaitFile(shot, 20000);
}

bool FileExists(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  // The invalid value has all bits set, the folder bit among them, so without the first test a
  // missing path would count as a folder.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ReadText(const std::string& path) {
  std::string content;
  FILE* f = fopen(path.c_str(), "rb");
  // Keeps a missing file apart from an empty one, which gives "".
  if (!f) return "<missing>";
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) content.append(buffer, n);
  fclose(f);
  return content;
}

bool WriteText(const std::string& path, const std::string& content) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(content.data(), 1, content.size(), f) == content.size();
  // The file is closed whatever the write gave, and a failed close counts too, because buffered
  // data may only reach the disk there.
  return fclose(f) == 0 && ok;
}

static void RemoveTree(const std::string& path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      std::string child = path + "\\" + name;
      // DeleteFile refuses a read-only file, and extracted files may carry that attribute.
      SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(child);
      else
        DeleteFileA(child.c_str());
    } while (FindNextFileA(search, &found));
    // The search must be closed before the folder is removed, as its open handle can keep the
    // folder in place.
    FindClose(search);
  }
  RemoveDirectoryA(path.c_str());
}

// Neither step is checked. The parent must exist already, since only the last part of the path is
// created.
void FreshFolder(const std::string& path) {
  RemoveTree(path);
  CreateDirectoryA(path.c_str(), 0);
}

// FALSE lets the copy replace a file of the same name.
bool CopyInto(const std::string& from, const std::string& folder, const std::string& name) {
  return CopyFileA(from.c_str(), (folder + "\\" + name).c_str(), FALSE) != 0;
}

bool WaitFile(const std::string& path, int timeoutMs) {
  // Unlike Poll, this checks the time first: with a timeout of 0 it returns false without looking.
  for (DWORD start = GetTickCount(); (int)(GetTickCount() - start) < timeoutMs; Sleep(50))
    if (FileExists(path)) return true;
  return false;
}

// The lines of Listing for what lies below path; each name relative to the
// listed folder starts with prefix.
static void ListTree(const std::string& path, const std::string& prefix, std::string& lines) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    char line[600];
    // Name, low 32 bits of the size, attributes and last write time. The zero padding gives both
    // halves of the time eight digits, so that they join into one 16-digit number.
    snprintf(line, sizeof line, "%s%s\t%lu\t%lx\t%08lx%08lx\n", prefix.c_str(), name.c_str(),
             found.nFileSizeLow, found.dwFileAttributes, found.ftLastWriteTime.dwHighDateTime,
             found.ftLastWriteTime.dwLowDateTime);
    lines += line;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      ListTree(path + "\\" + name, prefix + name + "\\", lines);
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

namespace {

// Text that needs more than 4096 bytes in UTF-8, terminator included, gives an empty string.
std::string Narrow(const WCHAR* wide) {
  char text[4096];
  int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, sizeof text, 0, 0);
  return n > 0 ? std::string(text, n - 1) : std::string();
}

// The map sorts by path, so the order in which the file system returns names does not matter. A
// folder's key ends in a backslash, which tells it from a file of the same name.
void ListWide(const std::string& path, const std::string& prefix, std::map<std::string, std::string>& lines) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(Widen(path + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    std::string name = Narrow(found.cFileName);
    if (name == "." || name == "..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      lines[prefix + name + "\\"] = "";
      ListWide(path + "\\" + name, prefix + name + "\\", lines);
    } else {
      lines[prefix + name] = ": " + ReadWide(path + "\\" + name);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace

std::string WideText(HWND window) {
  WCHAR text[2048];
  DWORD_PTR length = 0;
  // The wide message counts characters, not bytes, hence 2048 and not the size of the array.
  if (!SendMessageTimeoutW(window, WM_GETTEXT, 2048, (LPARAM)text, SMTO_ABORTIFHUNG, 5000, &length))
    return "<no answer>";
  text[length < 2048 ? length : 2047] = 0;
  return Narrow(text);
}

std::string WideMessageText(HWND box) {
  HWND text = DialogItem(box, 0xFFFF);
  return text ? WideText(text) : "";
}

std::string ReadWide(const std::string& path) {
  // Sharing both reading and writing lets this open a file that the package still has open for
  // writing, if the package's own sharing allows readers.
  HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0,
                            OPEN_EXISTING, 0, 0);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string content;
  char buffer[4096];
  DWORD n;
  while (ReadFile(file, buffer, sizeof buffer, &n, 0) && n > 0) content.append(buffer, n);
  CloseHandle(file);
  return content;
}

bool WriteWide(const std::string& path, const std::string& content) {
  HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  bool ok = WriteFile(file, content.data(), (DWORD)content.size(), &n, 0) && n == content.size();
  // CloseHandle stands first so that it runs even after a failed write.
  return CloseHandle(file) && ok;
}

// With no sharing, other attempts to open the file for reading or writing fail while the handle is
// open. The caller closes it; a missing file gives INVALID_HANDLE_VALUE.
HANDLE HoldWide(const std::string& path) {
  return CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, 0, OPEN_EXISTING, 0, 0);
}

// A folder "a" holding a file "b" with the content "x" gives the lines "a\" and "a\b: x".
std::string WideTree(const std::string& folder) {
  std::map<std::string, std::string> lines;
  ListWide(folder, "", lines);
  std::string tree;
  for (auto& line : lines) tree += line.first + line.second + "\n";
  return tree;
}

// Holds times and attributes but no contents, so two listings show whether anything was rewritten
// between them. A missing folder gives the same empty string as an empty one.
std::string Listing(const std::string& folder) {
  std::string lines;
  ListTree(folder, "", lines);
  return lines;
}


WizardFonts MakeWizardFonts() {
  HDC dc = CreateCompatibleDC(0);
  auto make = [&](int points, int weight, const char* face) {
    // A negative height asks for the character height without internal leading. At 96 dots per
    // inch, 16 points give -(96 * 16) / 72 = -21 and 8 points give -10.
    return CreateFontA(-(GetDeviceCaps(dc, LOGPIXELSY) * points) / 72, 0, 0, 0, weight, 0, 0, 0,
                       ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0,
                       face);
  };
  WizardFonts fonts;
  fonts.title = make(16, FW_BOLD, "Arial");
  fonts.body = make(8, FW_NORMAL, "MS Sans Serif");
  DeleteDC(dc);
  fonts.titleHeight = TextExtent(fonts.title, "Xj").cy;
  fonts.bodyHeight = TextExtent(fonts.body, "Xj").cy;
  return fonts;
}

SIZE TextExtent(HFONT font, const std::string& text) {
  HDC dc = CreateCompatibleDC(0);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size;
  GetTextExtentPoint32A(dc, text.c_str(), (int)text.size(), &size);
  SelectObject(dc, old);
  DeleteDC(dc);
  return size;
}

// The colours of a width x height bitmap, top-down, as 0x00RRGGBB. The
// fourth byte is no colour: a copy of the screen may carry it opaque (Wine
// 10 does) where drawing into a bitmap leaves it zero.
static std::vector<DWORD> Pixels(HDC dc, HBITMAP bitmap, int width, int height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height asks for the top row first. With 32 bits to a pixel the rows need no
  // padding, so the vector holds exactly width * height values.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  std::vector<DWORD> pixels(width * height);
  GetDIBits(dc, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
  for (DWORD& pixel : pixels) pixel &= 0xFFFFFF;
  return pixels;
}

// Compares the screen at the client position x, y with the same text drawn afresh in the button
// colours. Every pixel must agree, so a window on top, another background or a half-painted page
// gives false.
bool ShowsText(HWND window, HFONT font, const std::string& text, int x, int y) {
  SIZE size = TextExtent(font, text);
  POINT at = {x, y};
  ClientToScreen(window, &at);
  HDC screen = GetDC(0);
  HDC shot = CreateCompatibleDC(screen);
  HBITMAP shown = CreateCompatibleBitmap(screen, size.cx, size.cy);
  HBITMAP drawn = CreateCompatibleBitmap(screen, size.cx, size.cy);
  HGDIOBJ old = SelectObject(shot, shown);
  BitBlt(shot, 0, 0, size.cx, size.cy, screen, at.x, at.y, SRCCOPY);
  SelectObject(shot, drawn);
  SelectObject(shot, font);
  SetTextColor(shot, GetSysColor(COLOR_BTNTEXT));
  SetBkColor(shot, GetSysColor(COLOR_BTNFACE));
  TextOutA(shot, 0, 0, text.c_str(), (int)text.size());
  // GetDIBits needs its bitmap out of any device context, so the old one goes back in before
  // Pixels reads the two.
  SelectObject(shot, old);
  bool same = Pixels(shot, shown, size.cx, size.cy) == Pixels(shot, drawn, size.cx, size.cy);
  DeleteObject(shown);
  DeleteObject(drawn);
  DeleteDC(shot);
  ReleaseDC(0, screen);
  return same;
}

// The same comparison as in ShowsText, for an icon of the system's standard size at the control's
// top left corner.
bool ShowsIcon(HWND control, HICON icon) {
  int width = GetSystemMetrics(SM_CXICON), height = GetSystemMetrics(SM_CYICON);
  POINT at = {0, 0};
  ClientToScreen(control, &at);
  HDC screen = GetDC(0);
  HDC shot = CreateCompatibleDC(screen);
  HBITMAP shown = CreateCompatibleBitmap(screen, width, height);
  HBITMAP drawn = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(shot, shown);
  BitBlt(shot, 0, 0, width, height, screen, at.x, at.y, SRCCOPY);
  // The corner of the captured picture gives the background to draw on, so the icon must be
  // transparent at its top left pixel for the two to agree.
  HBRUSH background = CreateSolidBrush(GetPixel(shot, 0, 0));
  SelectObject(shot, drawn);
  RECT all = {0, 0, width, height};
  FillRect(shot, &all, background);
  DrawIconEx(shot, 0, 0, icon, width, height, 0, 0, DI_NORMAL);
  SelectObject(shot, old);
  bool same = Pixels(shot, shown, width, height) == Pixels(shot, drawn, width, height);
  DeleteObject(background);
  DeleteObject(shown);
  DeleteObject(drawn);
  DeleteDC(shot);
  ReleaseDC(0, screen);
  return same;
}
