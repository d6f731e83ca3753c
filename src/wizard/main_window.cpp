// The main window: the wizard's controller. Turns buttons and the Enter and
// Escape keys into page changes, accepts the destination, runs the
// extraction synchronously and receives the engine's two messages.
#include <windows.h>
#include <shlobj.h>

#include "extract/extract.h"
#include "extract/folders.h"
#include "frontend/exit_codes.h"
#include "frontend/launch_command.h"
#include "package/run_state.h"
#include "frontend/prompts.h"
#include "wizard/resource.h"
#include "wizard/run_report.h"
#include "frontend/services.h"
#include "wizard/wizard_ui.h"

namespace {

// Nonzero while ExtractAll runs inside the Next command.
int extracting;

void Redraw() {
  InvalidateRect(wizard.mainWindow, 0, TRUE);
}

int MessageBoxWithPath(const char* format, const char* caption, UINT type) {
  char text[400];
  wsprintfA(text, format, run.destination);
  return MessageBoxA(wizard.mainWindow, text, caption, type);
}

int FolderExists() {
  DWORD attributes = GetFileAttributesA(run.destination);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The one read of the destination edit, as the Destination page is left
// or accepted: the typed folder survives Back as well as Next.
void ReadDestination() {
  GetWindowTextA(wizard.destinationEdit, run.destination, kPathSize);
}

}  // namespace

int AcceptDestination() {
  if (GetFileAttributesA(run.destination) == INVALID_FILE_ATTRIBUTES && !Unattended() &&
      MessageBoxWithPath("The folder %s does not exist.  Would you like to create it?",
                         "Destination Folder", MB_YESNO) == IDNO)
    return 0;
  // An existing folder, or a root like "C:\", is refused by CreateFolderTree
  // and still accepted here.
  if (!CreateFolderTree(run.destination) && !FolderExists()) {
    if (switches.mode != kModeSilent)
      MessageBoxWithPath(
        "The self-extractor was unable to create the folder %s.  Please enter another folder name.",
        "Folder Creation Error", MB_ICONHAND | MB_OK);
    return 0;
  }
  return 1;
}

void RunExtraction(HWND window) {
  DestroyDestinationControls();
  wizard.page = kPageExtracting;
  CreateExtractingControls();
  Redraw();
  // The new page paints here, before the work begins.
  PumpMessages();
  extracting = 1;
  BeginRunReport();
  ExtractAll();
  extracting = 0;
  // A finished run has already turned to the Complete page (WM_SFX_DONE),
  // unless passive. A run that found entries of the set missing says so, and
  // ends there; a passive run ends in any case.
  if (run.archiveDamaged && !run.abortFlag)
    ReportDamagedPackage("The archive is damaged or incomplete.  Some files could not be extracted.");
  if (run.abortFlag || run.archiveDamaged || Unattended() || run.settings.tempMode) DestroyWindow(window);
}

DWORD OpenWithShell(const WCHAR* verb, const WCHAR* file, const WCHAR* parameters, const WCHAR* folder, int wait,
                    DWORD* code) {
  SHELLEXECUTEINFOW open = {sizeof open};
  // The wizard's Finish lets the shell say why a command does not open.
  open.fMask = SEE_MASK_NOASYNC | (wait ? SEE_MASK_NOCLOSEPROCESS : 0) |
               (wait || Unattended() ? SEE_MASK_FLAG_NO_UI : 0);
  open.hwnd = wizard.mainWindow;
  open.lpVerb = verb;
  open.lpFile = file;
  open.lpParameters = parameters;
  open.lpDirectory = folder;
  open.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&open)) return GetLastError();
  if (open.hProcess) {
    WaitForSingleObject(open.hProcess, INFINITE);
    GetExitCodeProcess(open.hProcess, code);
    CloseHandle(open.hProcess);
  }
  return 0;
}

// The current drive and folder are the destination too, so that a relative
// command names a file in the destination. The launched program's children
// are not waited for: only the process that the shell started. The program
// gets the command's arguments (frontend/launch_command.h).
void OpenLaunchCommand(int wait) {
  // In Unicode, as the shell call takes it (for the elevated run's arguments).
  WCHAR command[kLaunchCommandRoom], program[kLaunchCommandRoom], folder[kPathSize];
  MultiByteToWideChar(CP_ACP, 0, run.settings.launchCommand, -1, command, kLaunchCommandRoom);
  MultiByteToWideChar(CP_ACP, 0, run.destination, -1, folder, kPathSize);
  const WCHAR* arguments = SplitLaunchCommand(command, program, kLaunchCommandRoom);
  char savedFolder[kPathSize];
  DWORD saved = GetCurrentDirectoryA(kPathSize, savedFolder);
  SetCurrentDirectoryA(run.destination);
  // Finish opens the launch command as it always has. A run that waits
  // (/wait, a package that extracts below TEMP) asks for the process, and
  // one that waits or is unattended is logged.
  // A document opened in a program already running gives no process: 0.
  DWORD error = OpenWithShell(L"open", program, arguments, folder, wait, &tally.launchCode);
  if (Unattended() || wait) {
    if (error) tally.launchCode = kExitIncomplete;
    // Format note: "launched: COMMAND", with " (exit code N)" when waited
    // for; "not launched: COMMAND (REASON)".
    WCHAR line[kLaunchCommandRoom + 30];
    wsprintfW(line, wait && !error ? L"%s (exit code %lu)" : L"%s", command, tally.launchCode);
    // "launched" is the end of "not launched".
    NoteLine(&"not launched"[error ? 0 : 4], line, error);
  }
  tally.launched = wait || tally.launchCode;
  if (saved && saved < (DWORD)kPathSize) SetCurrentDirectoryA(savedFolder);
}

namespace {

void Browse() {
  char folder[MAX_PATH];
  BROWSEINFOA browse = {};
  browse.hwndOwner = wizard.mainWindow;
  browse.pszDisplayName = folder;
  browse.lpszTitle = "Select Destination Folder";
  browse.ulFlags = BIF_RETURNONLYFSDIRS;
  LPITEMIDLIST item = SHBrowseForFolderA(&browse);
  if (!item) return;
  if (SHGetPathFromIDListA(item, folder)) SetWindowTextA(wizard.destinationEdit, folder);
  CoTaskMemFree(item);
}

void OnBack() {
  if (wizard.page != kPageDestination) return;
  ReadDestination();
  DestroyDestinationControls();
  wizard.page = kPageWelcome;
  CreateWelcomeControls();
  Redraw();
}

void OnNext(HWND window) {
  if (wizard.page == kPageWelcome) {
    DestroyWelcomeControls();
    // The package's own folder below TEMP is the destination: no page asks.
    if (run.settings.tempMode) return RunExtraction(window);
    wizard.page = kPageDestination;
    CreateDestinationControls();
    Redraw();
  } else if (wizard.page == kPageDestination) {
    ReadDestination();
    if (AcceptDestination()) RunExtraction(window);
  }
}

void OnCancel(HWND window) {
  if (wizard.page == kPageExtracting) {
    // Only the flag: the running extraction stops and RunExtraction closes.
    if (ConfirmAbort()) {
      NoteStop("cancelled");
      run.abortFlag = 1;
    }
    return;
  }
  if (wizard.page == kPageComplete && run.settings.launchCommand[0]) OpenLaunchCommand(0);
  DestroyWindow(window);
}

void OnKeyDown(HWND window, WPARAM key) {
  if (key == VK_RETURN) {
    if (wizard.page == kPageWelcome || wizard.page == kPageDestination)
      SendMessageA(window, WM_COMMAND, IDC_NEXT, 0);
    else if (wizard.page == kPageComplete)
      SendMessageA(window, WM_COMMAND, IDC_CANCEL, 0);
  } else if (key == VK_ESCAPE) {
    SendMessageA(window, WM_COMMAND, IDC_CANCEL, 0);
  }
}

void OnCreate(HWND window) {
  // Size the frame around a client area of exactly 430 x 200.
  RECT outer, client;
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  MoveWindow(window, 0, 0, outer.right - outer.left - client.right + kClientWidth,
             outer.bottom - outer.top - client.bottom + kClientHeight, FALSE);
  CenterWindow(window);
  ShowWindow(window, SW_SHOW);
}

void OnPaint(HWND window) {
  if (!GetUpdateRect(window, 0, TRUE)) return;
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  switch (wizard.page) {
    case kPageWelcome: PaintWelcomePage(dc); break;
    case kPageDestination: PaintDestinationPage(dc); break;
    case kPageExtracting: PaintExtractingPage(dc); break;
    case kPageComplete: PaintCompletePage(dc); break;
  }
  EndPaint(window, &paint);
}

void OnProgress(WPARAM permille, LPARAM text) {
  if ((int)permille != wizard.progressPermille) {
    RECT inner;
    int shown = ProgressBarWidth(&inner);
    wizard.progressPermille = (int)permille;
    // The bar is a few hundred pixels wide: most steps of a thousand leave
    // its pixels as they are, and drawing costs more than the step itself.
    if (ProgressBarWidth(&inner) != shown) DrawProgressBar();
  }
  if (text) SetPathText(wizard.infoControl, (const char*)text, wizard.bodyFont);
}

void OnDone(WPARAM finished) {
  // A package that extracts below TEMP runs its program when the window has gone.
  if (!finished || Unattended() || run.settings.tempMode) return;
  DestroyExtractingControls();
  wizard.page = kPageComplete;
  CreateCompleteControls();
  Redraw();
}

}  // namespace

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      OnCreate(window);
      return 1;
    case WM_DESTROY:
      wizard.mainWindow = 0;
      PostQuitMessage(0);
      return 0;
    case WM_CLOSE:
      // Closing mid-run stops the run like a confirmed Cancel; the window
      // goes once ExtractAll has returned, so the program always ends.
      if (!extracting) break;
      if (!run.abortFlag) NoteStop("cancelled");
      run.abortFlag = 1;
      return 0;
    case WM_PAINT:
      OnPaint(window);
      return 0;
    case WM_SYSCOLORCHANGE:
      return 1;
    case WM_NCHITTEST: {
      // The frame is thick but cannot be dragged to another size.
      LRESULT hit = DefWindowProcA(window, message, wParam, lParam);
      return hit >= HTLEFT && hit <= HTBOTTOMRIGHT ? HTNOWHERE : hit;
    }
    case WM_KEYDOWN:
      OnKeyDown(window, wParam);
      return 0;
    case WM_COMMAND:
      switch (wParam) {
        case IDC_BACK: OnBack(); return 0;
        case IDC_NEXT: OnNext(window); return 0;
        case IDC_CANCEL: OnCancel(window); return 0;
        case IDC_BROWSE: Browse(); return 0;
      }
      break;
    default:
      if (message == WM_SFX_PROGRESS) {
        OnProgress(wParam, lParam);
        return 0;
      }
      if (message == WM_SFX_DONE) {
        OnDone(wParam);
        return 0;
      }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
