#include "package/run_state.h"

// Zero-initialised, so that the record costs the stub no file space.
RunState run;

namespace {

// Every field starts at zero or empty, except that no archive is open
// (handle -1) and the package file counts as volume 1.
void SetInitialValues() {
  run.archiveFile = -1;
  run.volumeNumber = 1;
}

struct InitialValues {
  InitialValues() { SetInitialValues(); }
} initialValues;

}  // namespace

void ResetRun() {
  run = RunState();
  SetInitialValues();
}
