// Start-up of the stub: safe DLL search, the command line, drawing
// resources, the package, the main window on its Welcome page (or the
// unattended run the switches ask for), the message loop, and the exit code.
//
// Without any argument the exit code is the wizard's own, 1 at every end;
// with switches it is one of kExitCodeMeanings (or the launched program's).
#include <windows.h>
#include <objbase.h>

#include "frontend/exit_codes.h"
#include "package/package.h"
#include "package/run_state.h"
#include "platform/platform.h"
#include "wizard/elevation.h"
#include "wizard/resource.h"
#include "wizard/run_report.h"
#include "wizard/temp_folder.h"
#include "wizard/wizard_ui.h"

const char kWindowTitle[] = "Kestrune Self-Extracting Archive";
WizardUi wizard;

namespace {

// A package is often run from a Downloads folder: DLLs that the system loads
// on demand (for the folder browser, the shell, themes) must come from the
// system folder, never from beside the package. SetDefaultDllDirectories is
// missing on systems without KB2533623; those fall back to removing the
// current folder from the search.
void RestrictDllSearch() {
  typedef BOOL(WINAPI * SetDefaultDllDirectoriesFn)(DWORD);
  SetDefaultDllDirectoriesFn setDefault = (SetDefaultDllDirectoriesFn)(void*)GetProcAddress(
      GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories");
  if (!setDefault || !setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) SetDllDirectoryA("");
}

// The logical height of a font of the given points on dc (negative: the
// character height, not the cell height).
int FontHeight(HDC dc, int points) {
  return -(GetDeviceCaps(dc, LOGPIXELSY) * points) / 72;
}

HFONT MakeFont(HDC dc, int points, int weight, const char* face, DWORD charset = ANSI_CHARSET) {
  return CreateFontA(FontHeight(dc, points), 0, 0, 0, weight, FALSE, FALSE, FALSE, charset,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, face);
}

int MeasureHeight(HDC dc, HFONT font) {
  SelectObject(dc, font);
  SIZE size;
  GetTextExtentPoint32A(dc, "Xj", 2, &size);
  return size.cy;
}

void CreateFonts() {
  HDC dc = CreateCompatibleDC(0);
  wizard.titleFont = MakeFont(dc, 16, FW_BOLD, "Arial");
  wizard.bodyFont = MakeFont(dc, 8, FW_NORMAL, "MS Sans Serif");
  if (!wizard.bodyFont) wizard.bodyFont = MakeFont(dc, 8, FW_NORMAL, "Arial");
  wizard.unicodeFont = MakeFont(dc, 8, FW_NORMAL, "Microsoft Sans Serif", DEFAULT_CHARSET);
  HGDIOBJ first = SelectObject(dc, wizard.titleFont);
  wizard.titleTextHeight = MeasureHeight(dc, wizard.titleFont);
  wizard.bodyTextHeight = MeasureHeight(dc, wizard.bodyFont);
  SelectObject(dc, first);
  DeleteDC(dc);
}

// The end of the program: the run's report and its exit code (code when
// the run could not begin), the launch command that /run asks for first.
// Only a run that wrote or kept every entry launches: a program's exit code
// must not stand for an extraction that failed in part.
// A package that extracts below TEMP removes its folder after the program
// ended, or after a run that launched nothing, and gives its exit code in
// every mode.
int EndProgram(int code) {
  if (switches.launch && tally.finished && !tally.stopped && !run.archiveDamaged &&
      !tally.failed && !tally.passedOver && run.settings.launchCommand[0])
    OpenLaunchCommand(switches.wait);
  RemoveTempFolder();
  int reported = EndRunReport();
  if (run.archiveFile != kInvalidHandle) PlatformClose(run.archiveFile);
  CoUninitialize();
  if (!switches.given && !run.settings.tempMode) return 1;
  return code >= 0 ? code : reported;
}

}  // namespace

void ReportDamagedPackage(const char* text) {
  MessageBoxA(wizard.mainWindow, text, kWindowTitle, MB_OK | MB_ICONHAND);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  RestrictDllSearch();
  // The folder browser and ShellExecute expect an apartment-threaded COM.
  CoInitializeEx(0, COINIT_APARTMENTTHREADED);
  run.password[0] = 0;
  PlatformModulePath(run.modulePath);  // named in the log, also of a refused line
  int refused = ReadCommandLine();
  if (refused >= 0) {
    CoUninitialize();
    return refused;
  }
  wizard.instance = instance;
  wizard.backgroundBrush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));

  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = MainWndProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_PROGRAM));
  windowClass.hCursor = LoadCursorA(0, IDC_ARROW);
  windowClass.hbrBackground = wizard.backgroundBrush;
  windowClass.lpszClassName = kWindowTitle;
  if (!RegisterClassA(&windowClass)) return 0;

  // A package that cannot be opened, or whose directory cannot be read
  // whole, is not offered for extraction: the wizard would report success
  // for files it never wrote.
  OpenPackage();
  if (run.archiveFile == kInvalidHandle || run.archiveDamaged) {
    if (switches.mode != kModeSilent)
      ReportDamagedPackage("The archive is damaged or incomplete.  Nothing was extracted.");
    return EndProgram(kExitBadInput);
  }
  ProposeDestination();
  if (!TakeSwitchValues()) return EndProgram(kExitUsage);
  if (run.settings.admin) {
    // Once the elevated run has ended, its exit code is this one's (the
    // system closes what this run still holds).
    int elevated = RunElevated();
    if (elevated >= 0) return elevated;
  }
  if (run.settings.tempMode) {
    // The folder's program runs at the end of every mode, and is waited for.
    switches.launch = switches.wait = 1;
    if (!MakeTempFolder()) {
      const char* kNoFolder = "No folder could be made under TEMP.";
      if (switches.mode != kModeSilent) ReportDamagedPackage(kNoFolder);
      NoteStop(kNoFolder);
      return EndProgram(kExitStopped);
    }
  }
  if (switches.mode == kModeSilent) return EndProgram(RunSilent() ? -1 : kExitUsage);
  CreateFonts();
  // WM_CREATE gives the window its real size, centres and shows it.
  wizard.mainWindow = CreateWindowExA(0, kWindowTitle, kWindowTitle,
                                      WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, 0, 10,
                                      10, 0, 0, instance, 0);
  int code = -1;
  if (switches.mode == kModePassive) {
    // The whole run happens here; the window is gone when it returns.
    if (!RunPassive()) code = kExitUsage;
  } else {
    CreateWelcomeControls();
  }

  MSG message;
  while (GetMessageA(&message, 0, 0, 0)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  DeleteObject(wizard.titleFont);
  DeleteObject(wizard.bodyFont);
  DeleteObject(wizard.backgroundBrush);
  return EndProgram(code);
}
