// The exit codes of ksfx's commands and of the stub run with switches: one
// table, listed by ksfx --help, the stub's /? box and the README.
#pragma once

enum ExitCode {
  kExitOk = 0,          // every entry written, or kept because the overwrite answer said so
  kExitIncomplete = 1,  // some entries failed or were passed over
  kExitBadInput = 2,    // a damaged package, a file that is no package, an archive that cannot be packed
  kExitUsage = 3,       // a command line that cannot be followed
  kExitStopped = 4,     // the run was stopped: cancelled, or a password or a volume could not be had
};

// What each exit code means, as the help texts list them.
struct ExitCodeMeaning {
  ExitCode code;
  const char* meaning;
};
// Each fits a line of 80 columns.
const ExitCodeMeaning kExitCodeMeanings[] = {
    {kExitOk, "success: every entry written, or kept as the overwrite answer said"},
    {kExitIncomplete, "some entries failed or were passed over (each is named)"},
    {kExitBadInput, "bad input: a damaged or no package, an archive that cannot be packed"},
    {kExitUsage, "usage error: an unknown command or option, a missing or wrong value"},
    {kExitStopped, "stopped: cancelled, or a password or a volume that could not be had"},
};
