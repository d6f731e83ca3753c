// The modal questions of a run: message boxes and the four dialogs of the
// resource script, each owned by the main window (which they disable) and
// each running its own message loop.
//
// A box that cannot be shown at all takes its Cancel path (or, for the
// overwrite and abort questions, No and Continue), so that no caller asks
// again without the user ever being asked.
#include <windows.h>

#include "package/run_state.h"
#include "frontend/prompts.h"
#include "wizard/resource.h"
#include "wizard/wizard_ui.h"

namespace {

// Exchange between an operation and its dialog procedure; one box is open
// at a time.
char promptText[kPromptTextSize];  // in: proposal or file name; out: the typed text
int promptCanceled;                // the location or password box ended without OK
int overwriteAnswer;               // OverwriteAnswer of the overwrite box
int promptPartNumber;              // the part the location box asks for

const char kPasswordRequest[] = "The file %s is encrypted.  Please enter the decryption password.";

int ShowDialog(int id, DLGPROC procedure) {
  return (int)DialogBoxParamA(wizard.instance, MAKEINTRESOURCEA(id), wizard.mainWindow, procedure,
                              0);
}

// The location and password boxes are kept above every other window.
void MakeTopmost(HWND dialog) {
  SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// The shared answer of the location and password boxes to their OK and
// Cancel commands; TRUE when the command was one of them.
BOOL EndTextPrompt(HWND dialog, WPARAM command) {
  if (command == IDOK) {
    GetDlgItemTextA(dialog, IDC_PROMPT_EDIT, promptText, kPromptTextSize);
    promptCanceled = 0;
  } else if (command == IDCANCEL) {
    promptCanceled = 1;
  } else {
    return FALSE;
  }
  EndDialog(dialog, 0);
  return TRUE;
}

INT_PTR CALLBACK VolumeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    char request[kPromptTextSize];
    wsprintfA(request, "Please enter the location of part %d of the archive.", promptPartNumber);
    SetDlgItemTextA(dialog, IDC_PROMPT_TEXT, request);
    SetDlgItemTextA(dialog, IDC_PROMPT_EDIT, promptText);
    CenterWindow(dialog);
    MakeTopmost(dialog);
    return TRUE;  // the focus goes to the first tab stop: OK
  }
  return message == WM_COMMAND && EndTextPrompt(dialog, wParam);
}

INT_PTR CALLBACK PasswordDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    // A long name is cut so that the request fits its buffer.
    char name[kPromptTextSize - sizeof kPasswordRequest + 3];
    lstrcpynA(name, promptText, sizeof name);
    char request[kPromptTextSize];
    wsprintfA(request, kPasswordRequest, name);
    SetDlgItemTextA(dialog, IDC_PROMPT_TEXT, request);
    SetFocus(GetDlgItem(dialog, IDC_PROMPT_EDIT));
    CenterWindow(dialog);
    MakeTopmost(dialog);
    return TRUE;
  }
  return message == WM_COMMAND && EndTextPrompt(dialog, wParam);
}

INT_PTR CALLBACK OverwriteDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    char question[400];
    wsprintfA(question, "The file \"%s\" already exists.  Overwrite it?", run.destination);
    SetDlgItemTextA(dialog, IDC_PROMPT_TEXT, question);
    CenterWindow(dialog);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  // Escape (IDCANCEL) is no answer: only the three buttons close the box.
  switch (wParam) {
    case IDC_OVERWRITE_YES: overwriteAnswer = kOverwriteYes; break;
    case IDC_OVERWRITE_ALL: overwriteAnswer = kOverwriteYesToAll; break;
    case IDC_OVERWRITE_NO: overwriteAnswer = kOverwriteNo; break;
    default: return FALSE;
  }
  EndDialog(dialog, 0);
  return TRUE;
}

INT_PTR CALLBACK AbortDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    CenterWindow(dialog);
    MakeTopmost(dialog);
    return TRUE;
  }
  // Escape (IDCANCEL) is no answer here either.
  if (message != WM_COMMAND || (wParam != IDC_ABORT_CANCEL && wParam != IDC_ABORT_CONTINUE))
    return FALSE;
  EndDialog(dialog, wParam);
  return TRUE;
}

// Runs a location or password box; 1 after OK with promptText holding the
// answer. A box that never opened counts as Cancel.
int AskText(int id, DLGPROC procedure, const char* text) {
  lstrcpynA(promptText, text, kPromptTextSize);
  promptCanceled = 1;
  ShowDialog(id, procedure);
  return !promptCanceled;
}

}  // namespace

int PromptInsertDisk(int disk, int driveIndex) {
  char text[200];
  wsprintfA(text, "Please insert disk %d in drive %c:", disk, 'A' + driveIndex);
  // 0: the box could not be shown, which counts as Cancel.
  int answer = MessageBoxA(wizard.mainWindow, text, kWindowTitle, MB_OKCANCEL);
  if (answer != IDCANCEL && answer != 0) return 1;
  run.abortFlag = 1;
  return 0;
}

int PromptVolumeLocation(char* text, int part) {
  promptPartNumber = part;
  if (!AskText(IDD_VOLUME, VolumeDlgProc, text)) return 0;
  lstrcpyA(text, promptText);
  return 1;
}

int PromptPassword(const char* fileName, char* passwordOut) {
  if (!AskText(IDD_PASSWORD, PasswordDlgProc, fileName)) {
    run.abortFlag = 1;
    return 0;
  }
  lstrcpyA(passwordOut, promptText);
  return 1;
}

int ConfirmOverwrite() {
  overwriteAnswer = kOverwriteNo;
  ShowDialog(IDD_OVERWRITE, OverwriteDlgProc);
  return overwriteAnswer;
}

int ConfirmAbort() {
  return ShowDialog(IDD_ABORT, AbortDlgProc) == IDC_ABORT_CANCEL;
}

int AskRetry(const char* text) {
  switch (MessageBoxA(wizard.mainWindow, text, "Extraction Error",
                      MB_YESNOCANCEL | MB_ICONWARNING | MB_TASKMODAL)) {
    case IDYES: return kRetryYes;
    case IDNO: return kRetryNo;
    default: return kRetryCancel;  // Cancel, or a box that could not be shown
  }
}
