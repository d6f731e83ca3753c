// The commands of ksfx. Each returns the process's exit code.
#pragma once

#include <string>

#include "packer.h"
#include "terminal.h"

// The exit codes, the same for every command.
enum ExitCode {
  kExitOk = 0,          // every entry written, or kept because the overwrite answer said so
  kExitIncomplete = 1,  // some entries failed or were passed over
  kExitBadInput = 2,    // a damaged package, a file that is no package, an archive that cannot be packed
  kExitUsage = 3,       // a command line that cannot be followed
  kExitStopped = 4,     // the run was stopped: cancelled, or a password or a volume could not be had
};

// What each exit code means, as ksfx --help lists them.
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

struct ExtractOptions {
  std::string package;
  std::string destination;   // empty: the current folder
  std::string password;      // empty: KSFX_PASSWORD, else asked
  OverwriteMode overwrite = OverwriteMode::kPackage;
  bool quiet = false;
};

// Whether package opens and begins with a stub and a settings block; else
// false with a one-line reason ("cannot open x.exe: No such file or
// directory", "x.zip is not a package ...").
bool ProbePackage(const std::string& package, std::string& reason);

// Opens package as the stub opens itself (run.archiveFile, the settings,
// the summary), its full path in *path. False, with a "ksfx COMMAND: ..."
// line on stderr, when it is no package, cannot be opened, or its path is
// too long.
bool OpenPackage(const std::string& package, const char* command, std::string* path);

// When run.archiveDamaged is set, says on stderr that package is damaged
// or incomplete and why ("ksfx COMMAND: PACKAGE is damaged ..."). Whether
// it is damaged.
bool ReportDamage(const char* command, const std::string& package);

// "no", or "yes (certificate table of N bytes at OFFSET)" for the package
// open in run.
std::string SignedText();

// Whether the archive of the signed package open in run lies wholly in
// front of its certificate table (always, for an unsigned one); else false
// with the reason in why.
bool ArchiveInSignedPart(std::string& why);

int PackCommand(const PackOptions& options);
int InfoCommand(const std::string& package, bool json);
int ListCommand(const std::string& package, bool json);
int ExtractCommand(const ExtractOptions& options);
int TestCommand(const std::string& package, const std::string& password);
