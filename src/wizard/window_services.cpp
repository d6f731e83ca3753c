// Window services: how the engine, running inside the main window's message
// handling, keeps the window alive and reports to it.
#include <windows.h>

#include "frontend/services.h"
#include "package/run_state.h"
#include "wizard/run_report.h"
#include "wizard/wizard_ui.h"

void PumpMessages() {
  // Every window procedure of the thread may run here, the main window's
  // Cancel among them; the engine tests run.abortFlag after this returns.
  MSG message;
  while (PeekMessageA(&message, 0, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// Both reports are sent, not posted: the window has reacted when they return.
void ReportProgress(int permille, const char* text) {
  SendMessageA(wizard.mainWindow, WM_SFX_PROGRESS, permille, (LPARAM)text);
}

// Stored output is not accounted, and the window is not pumped while it is
// copied: the bar moves with inflated output, and Cancel acts between
// entries and during inflated output.
void ReportStoredPiece(int) {}

// The wizard shows no account of single entries (a failure has asked its
// retry question already); the run's report counts and logs them.
void ReportEntry(int outcome) { NoteEntry(outcome); }

// Without a window (/S) the report goes nowhere.
void ReportDone(int finished) {
  tally.finished = finished;
  SendMessageA(wizard.mainWindow, WM_SFX_DONE, finished, 0);
}

void WidenPathText(const char* text, WCHAR* wide) {
  // A text cut short where the wizard fitted it to its buffer may end in
  // part of a character, which the conversion takes as one it cannot show.
  if (!MultiByteToWideChar(run.utf8Path ? CP_UTF8 : CP_ACP, 0, text, -1, wide, kPathTextRoom)) wide[0] = 0;
}

void SetPathText(HWND window, const char* text, HFONT ansiFont) {
  WCHAR wide[kPathTextRoom];
  WidenPathText(text, wide);
  HFONT font = run.utf8Path ? wizard.unicodeFont : ansiFont;
  if (font) SendMessageA(window, WM_SETFONT, (WPARAM)font, 0);
  SetWindowTextW(window, wide);
}

void CenterWindow(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  int x = (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2;
  SetWindowPos(window, 0, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
