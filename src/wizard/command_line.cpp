// The stub's command line: read as Windows splits it, the /? box, the box
// that refuses a faulty line, and the values taken into the run.
#include <windows.h>
#include <shellapi.h>
#include <string.h>

#include "frontend/exit_codes.h"
#include "frontend/switches.h"
#include "package/run_state.h"
#include "wizard/run_report.h"
#include "wizard/wizard_ui.h"

CommandSwitches switches;

namespace {

// The arguments stay allocated for the whole run: the switches point into them.
WCHAR** arguments;

void ShowHelp() {
  char text[2048];
  lstrcpyA(text, kSwitchHelp);
  for (const ExitCodeMeaning& m : kExitCodeMeanings)
    wsprintfA(text + lstrlenA(text), "%d  %s\n", m.code, m.meaning);
  MessageBoxA(0, text, kWindowTitle, MB_OK | MB_ICONINFORMATION);
}

// Says, unless the run is silent, that argument cannot be followed.
void RefuseSwitch(const WCHAR* argument) {
  if (switches.mode == kModeSilent) return;
  // A password is named by its switch alone: the box never shows it.
  if ((argument[0] == L'/' || argument[0] == L'-') && (argument[1] | 0x20) == L'p' && argument[2] == L'=')
    argument = L"/P=...";
  WCHAR text[kPathTextRoom + 60];
  wsprintfW(text, L"%.500s: not a switch of this package, or not with the others.  /? lists them.", argument);
  MessageBoxW(0, text, L"Kestrune Self-Extracting Archive", MB_OK | MB_ICONHAND);
}

// value in the ANSI code page in out[size], as the engine takes paths and
// passwords; 0 when it does not fit or holds a character the code page lacks.
int TakeAnsi(const WCHAR* value, char* out, int size) {
  BOOL lossy = FALSE;
  return WideCharToMultiByte(CP_ACP, 0, value, -1, out, size, 0, &lossy) && !lossy;
}

// Finds the argument that value points into.
const WCHAR* ArgumentOf(const u16* value) {
  for (WCHAR** a = arguments + 1; *a; a++)
    if ((const WCHAR*)value > *a && (const WCHAR*)value <= *a + lstrlenW(*a)) return *a;
  return L"";
}

}  // namespace

int ReadCommandLine() {
  int count = 0;
  arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!arguments) return -1;  // no memory even for that: the wizard as ever
  int fault = ReadSwitches((u16**)arguments, count, &switches);
  if (fault) {
    RefuseSwitch(arguments[fault]);
    return kExitUsage;
  }
  if (switches.help) {
    ShowHelp();
    return kExitOk;
  }
  if (switches.log && !OpenRunLog((const WCHAR*)switches.log)) {
    RefuseSwitch(ArgumentOf(switches.log));
    return kExitUsage;
  }
  return -1;
}

int TakeSwitchValues() {
  if (switches.overwrite == kOverwriteAll) run.settings.confirmOverwrite = 0;
  if (switches.overwrite == kOverwriteNone || switches.overwrite == kOverwriteAsk)
    run.settings.confirmOverwrite = 1;
  // The password in both forms: UTF-8 for AES entries, the code page's for
  // the traditional cipher. One the code page cannot hold is taken in its
  // UTF-8 form for both, as zip on Linux encrypts such a password.
  if (switches.password) {
    const WCHAR* given = (const WCHAR*)switches.password;
    int taken = WideCharToMultiByte(CP_UTF8, 0, given, -1, run.passwordUtf8, kPasswordUtf8Size, 0, 0) != 0;
    if (taken && !TakeAnsi(given, run.password, kPasswordSize)) {
      taken = strlen(run.passwordUtf8) < (size_t)kPasswordSize;
      if (taken) strcpy(run.password, run.passwordUtf8);
    }
    if (!taken) {
      RefuseSwitch(ArgumentOf(switches.password));
      return 0;
    }
  }
  if (!switches.destination) return 1;
  // A relative folder is taken from the current one, where the package
  // was started; a separator at its end goes (the run adds its own).
  char given[kPathSize];
  int length = 0;
  if (TakeAnsi((const WCHAR*)switches.destination, given, kPathSize))
    length = GetFullPathNameA(given, kPathSize, run.destination, 0);
  if (length <= 0 || length >= kPathSize) {
    RefuseSwitch(ArgumentOf(switches.destination));
    return 0;
  }
  while (length > 3 && run.destination[length - 1] == '\\') run.destination[--length] = 0;
  return 1;
}
