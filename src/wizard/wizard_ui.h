// The wizard's own window state and the functions of its four pages.
//
// Page machine (the main window's controller, main_window.cpp):
//
//   Welcome --Next--> Destination --Next, folder accepted--> Extracting
//      ^                   |                                     |
//      +-------Back--------+                        WM_SFX_DONE 1 |
//                                                                v
//   Cancel/Escape on Welcome or Destination: the program ends.  Complete
//   A stopped run on Extracting: the program ends.      Finish: launch, end.
//
//   Unattended runs (unattended.cpp): /passive opens the window on
//   Extracting, and closes it when the run ends;
//   /S goes the same way without a window.
#pragma once

#include <windows.h>

#include "frontend/switches.h"

// The two private messages from the engine to the main window.
const UINT WM_SFX_PROGRESS = WM_USER + 500;  // wParam per-mille, lParam status text or 0
const UINT WM_SFX_DONE = WM_USER + 501;      // wParam 1 finished, 0 stopped

// The main window's client area, in pixels.
const int kClientWidth = 430;
const int kClientHeight = 200;

// The window class name, which is also the title of the main window and of
// the insert-disk question.
extern const char kWindowTitle[];

// Tells the user that the package proved damaged or incomplete (text says
// what became of the files), in a message box over the main window.
void ReportDamagedPackage(const char* text);

enum WizardPage {
  kPageWelcome = 0,      // caption, description, archive summary
  kPageDestination = 1,  // the destination folder, typed or browsed
  kPageExtracting = 2,   // progress bar and status line; the run goes on
  kPageComplete = 3,     // Finish opens the launch command
};

struct WizardUi {
  HINSTANCE instance;     // the program's module, set first in WinMain
  HWND mainWindow;        // the one top-level window
  WizardPage page;        // the page on screen; changed only by main_window.cpp
  int progressPermille;   // last drawn progress, 0..1000; cleared on Extracting
  HFONT titleFont;        // bold 16-point Arial: page titles
  HFONT bodyFont;         // 8-point MS Sans Serif (or Arial): texts and controls
  HFONT unicodeFont;      // 8-point Microsoft Sans Serif, its TrueType likeness, for texts
                          // with a UTF-8 name: the bitmap font holds no character beyond
                          // the ANSI code page (Windows links in the CJK fonts)
  int titleTextHeight;    // height of "Xj" in titleFont, measured at start
  int bodyTextHeight;     // height of "Xj" in bodyFont, measured at start
  HBRUSH backgroundBrush; // COLOR_BTNFACE at start; the class background
  HWND backButton;        // "< Back" (Destination)
  HWND nextButton;        // "Next >" (Welcome, Destination)
  HWND cancelButton;      // "Cancel", or "Finish" on Complete
  HWND infoControl;       // description box (Welcome), status line (Extracting)
  HWND destinationEdit;   // the destination folder (Destination)
  HWND browseButton;      // "Browse" (Destination)
  HWND progressFrame;     // the frame the bar is drawn in (Extracting)
};

extern WizardUi wizard;

// The command line, read first in WinMain.
extern CommandSwitches switches;
// Whether the run answers its own questions (/S or /passive).
inline int Unattended() { return switches.mode != kModeWizard; }
// The program's arguments as Windows splits them, ending in 0 (the path
// values without their quotes), set by ReadCommandLine; 0 when it could not.
extern WCHAR** commandArguments;
// argument as the box and the log show it: a password by its switch alone
// ("/P=..."), never its value.
const WCHAR* ShownArgument(const WCHAR* argument);
// Reads the command line into switches, shows the /? box or refuses a
// faulty line, and opens the log. -1 to go on; else the exit code.
int ReadCommandLine();
// Takes /O=, /P= and /D= into run (after ProposeDestination). 0, after
// saying why unless silent, when a value cannot be taken.
int TakeSwitchValues();

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

void CreateWelcomeControls();
void DestroyWelcomeControls();
void PaintWelcomePage(HDC dc);
// The main window reads the edit's text into run.destination before it
// destroys the Destination page.
void CreateDestinationControls();
void DestroyDestinationControls();
void PaintDestinationPage(HDC dc);
// Creating the Extracting page clears run.abortFlag and the progress.
void CreateExtractingControls();
void DestroyExtractingControls();
void PaintExtractingPage(HDC dc);
void CreateCompleteControls();
void PaintCompletePage(HDC dc);

// Draws the bar for wizard.progressPermille at once, through the frame's
// own device context.
void DrawProgressBar();
// The width in pixels of the blue part for wizard.progressPermille; inner
// receives the frame's inner rectangle.
int ProgressBarWidth(RECT* inner);
// The decimal text of value with ',' between groups of three (0 for a
// negative one); out[27].
void FormatThousands(i64 value, char* out);

// The destination, read into run.destination, is accepted when it exists
// or, with the user's consent (an unattended run's without asking), could
// be created. 0 when the user declines, or, after saying why unless
// silent, when it cannot be created.
int AcceptDestination();
// The Extracting page and the run on it; the window closes afterwards when
// the run stopped, the package proved damaged, or the run is unattended.
void RunExtraction(HWND window);

// The passive run (/passive): the main window on its Extracting page, the
// destination created without a question, the run, and the window closed.
// 0, with the window closed, when the destination cannot be created.
int RunPassive();
// The silent run (/S): the same without any window. 0 when the destination
// cannot be created.
int RunSilent();
// Opens file with parameters, in folder as its working folder, through the
// shell's verb ("open", "runas"), asking for no error box unless the wizard
// opens it without waiting (Finish); with wait, waits
// for the process it started, if any, and gives its exit code in *code
// (else left as it is). 0, or the system's reason when it did not open.
DWORD OpenWithShell(const WCHAR* verb, const WCHAR* file, const WCHAR* parameters, const WCHAR* folder, int wait,
                    DWORD* code);
// Opens the launch command in the destination (Finish, /run); with wait,
// waits for the program it started and keeps its exit code in tally.launched.
void OpenLaunchCommand(int wait);

// Centres window on the screen, keeping its size.
void CenterWindow(HWND window);

// Room, in characters, of a text that shows an output path (the status line
// and the questions of a run).
const int kPathTextRoom = 512;
// text, which shows the run's output path, as wide characters in
// wide[kPathTextRoom]: from UTF-8 while the path is UTF-8 (run.utf8Path),
// else from the ANSI code page, so that every name shows as it is written.
void WidenPathText(const char* text, WCHAR* wide);
// SetWindowTextW of the text WidenPathText gives, in wizard.unicodeFont
// while the path is UTF-8, else in ansiFont (0: the window's own).
void SetPathText(HWND window, const char* text, HFONT ansiFont);
