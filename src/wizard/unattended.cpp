// The unattended runs: /passive, in the main window on its Extracting page,
// and /S, without any window. Neither asks a question of its own: the
// destination is created when missing, and the dialogs answer for the user.
#include <windows.h>

#include "extract/extract.h"
#include "wizard/run_report.h"
#include "wizard/wizard_ui.h"

int RunPassive() {
  if (!AcceptDestination()) {
    DestroyWindow(wizard.mainWindow);
    return 0;
  }
  RunExtraction(wizard.mainWindow);
  return 1;
}

int RunSilent() {
  if (!AcceptDestination()) return 0;
  BeginRunReport();
  ExtractAll();
  return 1;
}
