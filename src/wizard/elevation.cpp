// The run with administrator rights: the package started again through the
// shell's "runas" verb, which shows the system's elevation prompt.
#include <windows.h>
#include <shlobj.h>

#include "wizard/elevation.h"

#include "frontend/exit_codes.h"
#include "frontend/switches.h"
#include "package/run_state.h"
#include "wizard/run_report.h"
#include "wizard/wizard_ui.h"

namespace {

// Room of the elevated run's arguments, in characters: a command line
// holds at most 32,767.
const int kElevatedLineRoom = 32768 + 16;
WCHAR parameters[kElevatedLineRoom];
WCHAR folder[kPathSize];
WCHAR module[kPathSize];

}  // namespace

int RunElevated() {
  // IsUserAnAdmin: the rights are there (or the system knows no elevation).
  if (switches.elevated || IsUserAnAdmin()) return -1;
  // The mark of the elevated run, then the arguments as given (their
  // blank first), in Unicode: a password or a log's path beyond the ANSI
  // code page reaches the elevated run whole. A command line is at most
  // 32,767 characters long: they fit.
  lstrcpyW(parameters, L"/elevated");
  lstrcatW(parameters, (const WCHAR*)ArgumentsOf((const u16*)GetCommandLineW()));
  // The elevated run starts in this one's current folder, so that a
  // relative /D= or /log= names the same place.
  GetCurrentDirectoryW(kPathSize, folder);
  MultiByteToWideChar(CP_ACP, 0, run.modulePath, -1, module, kPathSize);
  DWORD code = kExitStopped;
  if (DWORD error = OpenWithShell(L"runas", module, parameters, folder, 1, &code)) {
    NoteLine("stopped", L"administrator rights not given", error);
    return kExitStopped;
  }
  return (int)code;
}
