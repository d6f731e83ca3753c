// The run with administrator rights: the package started again through the
// shell's "runas" verb, which shows the system's elevation prompt.
#include <windows.h>
#include <shlobj.h>

#include "wizard/elevation.h"

#include "frontend/exit_codes.h"
#include "package/run_state.h"
#include "wizard/run_report.h"
#include "wizard/wizard_ui.h"

namespace {

// Room of the elevated run's command line, in characters.
const int kElevatedLineRoom = 8192;
char parameters[kElevatedLineRoom];
char folder[kPathSize];

}  // namespace

int RunElevated() {
  // IsUserAnAdmin: the rights are there (or the system knows no elevation).
  if (switches.elevated || IsUserAnAdmin()) return -1;
  // The arguments as given, after the program's name (quoted when it holds
  // a blank), then the mark of the elevated run; in the ANSI code page, in
  // which the stub takes its paths.
  const char* given = GetCommandLineA();
  for (int quoted = 0; *given && (quoted || (*given != ' ' && *given != '\t')); given++)
    if (*given == '"') quoted = !quoted;
  lstrcpynA(parameters, given, kElevatedLineRoom - 12);
  lstrcatA(parameters, " /elevated");
  // The elevated run starts in this one's current folder, so that a
  // relative /D= or /log= names the same place.
  GetCurrentDirectoryA(kPathSize, folder);
  DWORD code = kExitStopped;
  if (DWORD error = OpenWithShell("runas", run.modulePath, parameters, folder, 1, &code)) {
    NoteLine("stopped", L"administrator rights not given", error);
    return kExitStopped;
  }
  return (int)code;
}
