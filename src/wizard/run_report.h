// What became of an unattended or switched run: the counts that give the
// exit code, and the log of /log=FILE.
#pragma once

#include <windows.h>

struct RunTally {
  int ran;         // the extraction began (set before ExtractAll)
  int finished;    // the engine reported every entry handled (ReportDone 1)
  int stopped;     // stopped here: a Cancel, or a question without an answer
  int written;     // entries written, folders included
  int kept;        // existing files kept by the overwrite answer
  int passedOver;  // entries passed over as unsafe
  int failed;      // entries that failed
  int launched;    // the launch command's outcome gives the exit code (/run)
  DWORD launchCode;  // that exit code: the waited-for program's, 0, or 1 when it did not open
};

extern RunTally tally;

// Opens FILE of /log=FILE for appending; 0 when it cannot be. The run
// started with administrator rights appends to it too.
int OpenRunLog(const WCHAR* path);
// The extraction into run.destination begins: the log's header line (the
// first line written gives it too, if the run ends before this).
void BeginRunReport();
// Counts one entry's outcome (frontend/services.h) and logs it by its name
// below the destination.
void NoteEntry(int outcome);
// The run stops here: why, as "stopped: TEXT", where text is in the
// encoding of the output path.
void NoteStop(const char* text);
// Logs "KIND: TEXT", then the system's text for error in brackets unless
// error is 0: the refused command line, the launch, the run with
// administrator rights, the removal of the package's folder below TEMP.
void NoteLine(const char* kind, const WCHAR* text, DWORD error);
// Logs the summary, closes the log, and gives the exit code of the run:
// the launched program's when /run /wait waited for one.
int EndRunReport();
