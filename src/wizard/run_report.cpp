// The account of a run: the counts behind the exit code and the lines of
// the log, in UTF-8, whatever the encoding of the names.
#include "wizard/run_report.h"

#include "extract/extract.h"
#include "frontend/entry_words.h"
#include "frontend/exit_codes.h"
#include "frontend/services.h"
#include "package/run_state.h"
#include "wizard/wizard_ui.h"

RunTally tally;

namespace {

HANDLE logFile;  // 0 while there is no log (so the stub needs no initialised data)
int logFailed;  // a write of the log failed: the run's account is not whole

// Appends text, read in codePage, to the log as UTF-8.
void Write(const char* text, UINT codePage) {
  if (!logFile) return;
  WCHAR wide[kPathTextRoom];
  char utf8[3 * kPathTextRoom];
  if (!MultiByteToWideChar(codePage, 0, text, -1, wide, kPathTextRoom)) return;
  int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof utf8, 0, 0);
  DWORD done;
  if (length > 1 && (!WriteFile(logFile, utf8, length - 1, &done, 0) || done != (DWORD)(length - 1)))
    logFailed = 1;
}

UINT PathCodePage() { return run.utf8Path ? CP_UTF8 : CP_ACP; }

// "KIND: NAME", then " (REASON)" when there is one, and the line's end.
void WriteLine(const char* kind, const char* name, const char* reason) {
  Write(kind, CP_ACP);
  Write(": ", CP_ACP);
  Write(name, PathCodePage());
  if (reason) {
    Write(" (", CP_ACP);
    Write(reason, CP_ACP);
    Write(")", CP_ACP);
  }
  Write("\r\n", CP_ACP);
}

}  // namespace

int OpenRunLog(const WCHAR* path) {
  HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, 0, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
  if (file == INVALID_HANDLE_VALUE) return 0;
  logFile = file;
  return 1;
}

void BeginRunReport() {
  tally.ran = 1;
}

void NoteEntry(int outcome) {
  const char* name = EntryName();
  if (outcome == kEntryWritten) {
    tally.written++;
    return WriteLine("written", name, 0);
  }
  if (outcome == kEntryNotReplaced) {
    tally.kept++;
    return WriteLine("kept", name, 0);
  }
  char reason[400];
  lstrcpyA(reason, EntryReason(outcome));
  if (outcome == kEntryNotCreated || outcome == kEntryNotWritten) {
    lstrcatA(reason, ": ");
    int at = lstrlenA(reason);
    // The system's texts end in a full stop and a line break.
    int n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, 0, run.systemError,
                           0, reason + at, sizeof reason - at, 0);
    while (n > 0 && (reason[at + n - 1] == '\n' || reason[at + n - 1] == '\r' || reason[at + n - 1] == '.')) n--;
    if (n > 0) reason[at + n] = 0;
    else wsprintfA(reason + at, "system error %lu", (unsigned long)run.systemError);
  }
  if (outcome == kEntryUnsafeName || outcome == kEntryClash || outcome == kEntryLinkAsFile) {
    tally.passedOver++;
    return WriteLine("passed over", name, reason);
  }
  tally.failed++;
  WriteLine("failed", name, reason);
}

void NoteStop(const char* text) {
  tally.stopped = 1;
  WriteLine("stopped", text, 0);
}

int EndRunReport() {
  char summary[120];
  wsprintfA(summary, kRunSummaryFormat, tally.written, tally.kept, tally.passedOver, tally.failed);
  Write(summary, CP_ACP);
  Write("\r\n", CP_ACP);
  if (logFile) CloseHandle(logFile);
  logFile = 0;
  if (tally.stopped || !tally.ran) return kExitStopped;
  if (run.archiveDamaged || !tally.finished) return kExitBadInput;
  if (tally.launched) return (int)tally.launchCode;
  // A log that could not be written is an entry's account lost.
  return tally.failed || tally.passedOver || logFailed ? kExitIncomplete : kExitOk;
}
