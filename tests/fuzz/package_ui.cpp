// The package fuzz target's prompts and reports: overwrite Yes, retry No,
// no stop; the password "pw" once per run, then Cancel; a volume that
// cannot be found is never supplied.
#include "package_ui.h"

#include <string.h>

#include "package/run_state.h"
#include "frontend/prompts.h"
#include "frontend/services.h"

namespace {

int passwordsAsked;   // password prompts of this run

}  // namespace

void BeginFuzzRun() { passwordsAsked = 0; }

int PromptInsertDisk(int, int) {
  run.abortFlag = 1;
  return 0;
}

int PromptVolumeLocation(char*, int) { return 0; }

int PromptPassword(const char*, char* passwordOut, char* utf8Out) {
  // The engine asks again while the typed password fails: the second
  // prompt cancels, or a wrong password would be asked for forever.
  if (passwordsAsked++ > 0) {
    run.abortFlag = 1;
    return 0;
  }
  strcpy(passwordOut, "pw");
  strcpy(utf8Out, "pw");
  return 1;
}

int ConfirmOverwrite() { return kOverwriteYes; }

int ConfirmAbort() { return 0; }

int AskRetry(const char*) { return kRetryNo; }

void PumpMessages() {}

void ReportProgress(int, const char*) {}

void ReportStoredPiece(int) {}

void ReportDone(int) {}

// The report of each entry's outcome: nothing here needs it.
void ReportEntry(int /*outcome*/) {}
