// The run with administrator rights: the package started again through the
// shell's "runas" verb, which shows the system's elevation prompt.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include "wizard/elevation.h"

#include "frontend/exit_codes.h"
#include "package/run_state.h"
#include "wizard/run_report.h"
#include "wizard/wizard_ui.h"

namespace {

// Room of the elevated run's command line and of the current folder, in
// characters.
const int kElevatedLineRoom = 8192;
WCHAR parameters[kElevatedLineRoom];
WCHAR program[kPathSize];
WCHAR folder[kPathSize];

// The run stops without the rights: why, from the last error.
int Refused() {
  NoteLine("stopped", L"administrator rights not given", GetLastError());
  return kExitStopped;
}

}  // namespace

int RunElevated() {
  // IsUserAnAdmin: the rights are there (or the system knows no elevation).
  if (switches.elevated || IsUserAnAdmin()) return -1;
  // The arguments as given, after the program's name (quoted when it holds
  // a blank), then the mark of the elevated run.
  const WCHAR* given = GetCommandLineW();
  for (int quoted = 0; *given && (quoted || (*given != ' ' && *given != '\t')); given++)
    if (*given == '"') quoted = !quoted;
  int length = lstrlenW(given);
  if (length > kElevatedLineRoom - 12 || !MultiByteToWideChar(CP_ACP, 0, run.modulePath, -1, program, kPathSize)) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return Refused();
  }
  wsprintfW(parameters, L"%s /elevated", given);
  GetCurrentDirectoryW(kPathSize, folder);
  // The elevated run starts in this one's current folder, so that a
  // relative /D= or /log= names the same place.
  SHELLEXECUTEINFOW elevated = {sizeof elevated};
  elevated.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  elevated.lpVerb = L"runas";
  elevated.lpFile = program;
  elevated.lpParameters = parameters;
  elevated.lpDirectory = folder;
  elevated.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&elevated) || !elevated.hProcess) {
    return Refused();
  }
  DWORD code = kExitStopped;
  WaitForSingleObject(elevated.hProcess, INFINITE);
  GetExitCodeProcess(elevated.hProcess, &code);
  CloseHandle(elevated.hProcess);
  wsprintfW(parameters, L"exit code %lu", code);
  NoteLine("run with administrator rights", parameters, 0);
  return (int)code;
}
