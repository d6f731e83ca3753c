// The modal questions of a run: message boxes and the four dialogs of the
// resource script, each owned by the main window (which they disable) and
// each running its own message loop.
//
// A box that cannot be shown at all takes its Cancel path (or, for the
// overwrite and abort questions, No and Continue), so that no caller asks
// again without the user ever being asked.
//
// An unattended run (/S, /passive) asks nothing: a disk, a part or a
// password that is not at hand stops it, an existing file is kept (unless
// /O=ask), and a failed file is not retried.
#include <windows.h>

#include "package/run_state.h"
#include "frontend/prompts.h"
#include "wizard/resource.h"
#include "wizard/run_report.h"
#include "wizard/wizard_ui.h"

namespace {

// What a location or password box shows and where its answer goes. The
// box gets it with WM_INITDIALOG and keeps it in its DWLP_USER slot for the
// OK command; every box ends with its answer as the dialog's result.
struct TextPrompt {
  const char* shown;  // the proposed location, or the encrypted file's name
  char* answer;       // kPromptTextSize bytes; written only on OK
  int part;           // the part the location box asks for
};

const char kPasswordRequest[] = "The file %s is encrypted.  Please enter the decryption password.";

// The dialog's EndDialog result; -1 or 0 when the box could not be shown.
int ShowDialog(int id, DLGPROC procedure, const void* context) {
  return (int)DialogBoxParamA(wizard.instance, MAKEINTRESOURCEA(id), wizard.mainWindow, procedure,
                              (LPARAM)context);
}

// The location and password boxes are kept above every other window.
void MakeTopmost(HWND dialog) {
  SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// The shared answer of the location and password boxes to their OK and
// Cancel commands, which end the box with IDOK or IDCANCEL; TRUE when the
// command was one of them.
BOOL EndTextPrompt(HWND dialog, WPARAM command) {
  if (command != IDOK && command != IDCANCEL) return FALSE;
  if (command == IDOK) {
    const TextPrompt* prompt = (const TextPrompt*)GetWindowLongPtrA(dialog, DWLP_USER);
    GetDlgItemTextA(dialog, IDC_PROMPT_EDIT, prompt->answer, kPromptTextSize);
  }
  EndDialog(dialog, command);
  return TRUE;
}

INT_PTR CALLBACK VolumeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    const TextPrompt* prompt = (const TextPrompt*)lParam;
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    char request[kPromptTextSize];
    wsprintfA(request, "Please enter the location of part %d of the archive.", prompt->part);
    SetDlgItemTextA(dialog, IDC_PROMPT_TEXT, request);
    SetDlgItemTextA(dialog, IDC_PROMPT_EDIT, prompt->shown);
    CenterWindow(dialog);
    MakeTopmost(dialog);
    return TRUE;  // the focus goes to the first tab stop: OK
  }
  return message == WM_COMMAND && EndTextPrompt(dialog, wParam);
}

INT_PTR CALLBACK PasswordDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    const TextPrompt* prompt = (const TextPrompt*)lParam;
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    // A long name is cut so that the request fits its buffer; a UTF-8 one
    // where a character starts.
    char name[kPromptTextSize - sizeof kPasswordRequest + 3];
    lstrcpynA(name, prompt->shown, sizeof name);
    for (int n = lstrlenA(name); run.utf8Path && n > 0 && (prompt->shown[n] & 0xC0) == 0x80;) name[--n] = 0;
    char request[kPromptTextSize];
    wsprintfA(request, kPasswordRequest, name);
    SetPathText(GetDlgItem(dialog, IDC_PROMPT_TEXT), request, 0);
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
    SetPathText(GetDlgItem(dialog, IDC_PROMPT_TEXT), question, 0);
    CenterWindow(dialog);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  // Escape (IDCANCEL) is no answer: only the three buttons close the box,
  // each with its own identifier.
  if (wParam != IDC_OVERWRITE_YES && wParam != IDC_OVERWRITE_ALL && wParam != IDC_OVERWRITE_NO)
    return FALSE;
  EndDialog(dialog, wParam);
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

// The run stops at a question: why, in an unattended run; else the user
// cancelled it.
void StopAt(const char* why) {
  NoteStop(Unattended() ? why : "cancelled");
}

// Runs a location or password box; 1 after OK, with prompt.answer holding
// the typed text. A box that never opened counts as Cancel.
int AskText(int id, DLGPROC procedure, const TextPrompt& prompt) {
  return ShowDialog(id, procedure, &prompt) == IDOK;
}

}  // namespace

int PromptInsertDisk(int disk, int driveIndex) {
  char text[200];
  wsprintfA(text, "Please insert disk %d in drive %c:", disk, 'A' + driveIndex);
  // 0: the box could not be shown, which counts as Cancel.
  int answer = Unattended() ? 0 : MessageBoxA(wizard.mainWindow, text, kWindowTitle, MB_OKCANCEL);
  if (answer != IDCANCEL && answer != 0) return 1;
  StopAt(text);
  run.abortFlag = 1;
  return 0;
}

int PromptVolumeLocation(char* text, int part) {
  // The box shows the proposal when it opens and writes the answer over it
  // on OK.
  TextPrompt prompt = {text, text, part};
  if (!Unattended() && AskText(IDD_VOLUME, VolumeDlgProc, prompt)) return 1;
  char missing[80];
  wsprintfA(missing, "volume %d of the set is not beside the package", part);
  StopAt(missing);
  return 0;
}

int PromptPassword(const char* fileName, char* passwordOut) {
  TextPrompt prompt = {fileName, passwordOut, 0};
  if (!Unattended() && AskText(IDD_PASSWORD, PasswordDlgProc, prompt)) return 1;
  // A password given that is asked for again did not open the entry.
  char why[kPathSize + 60];
  wsprintfA(why, run.password[0] ? "the password does not open %s" : "%s is encrypted, and no password was given",
            fileName);
  StopAt(why);
  run.abortFlag = 1;
  return 0;
}

int ConfirmOverwrite() {
  if (switches.overwrite == kOverwriteNone) return kOverwriteNo;
  if (Unattended() && switches.overwrite != kOverwriteAsk) return kOverwriteNo;
  switch (ShowDialog(IDD_OVERWRITE, OverwriteDlgProc, 0)) {
    case IDC_OVERWRITE_YES: return kOverwriteYes;
    case IDC_OVERWRITE_ALL: return kOverwriteYesToAll;
    default: return kOverwriteNo;  // No, or a box that could not be shown
  }
}

int ConfirmAbort() {
  return ShowDialog(IDD_ABORT, AbortDlgProc, 0) == IDC_ABORT_CANCEL;
}

int AskRetry(const char* text) {
  if (Unattended()) return kRetryNo;
  WCHAR wide[kPathTextRoom];
  WidenPathText(text, wide);
  switch (MessageBoxW(wizard.mainWindow, wide, L"Extraction Error",
                      MB_YESNOCANCEL | MB_ICONWARNING | MB_TASKMODAL)) {
    case IDYES: return kRetryYes;
    case IDNO: return kRetryNo;
    default:  // Cancel, or a box that could not be shown
      NoteStop("cancelled");
      return kRetryCancel;
  }
}
