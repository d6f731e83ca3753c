// The commands of ksfx. Each returns the process's exit code.
#pragma once

#include <string>

#include "packer.h"
#include "terminal.h"

// Exit codes shared by the commands.
enum ExitCode {
  kExitOk = 0,
  kExitBadInput = 2,   // pack and info: bad options, input or output
  kExitIncomplete = 1, // extract and test: some entries failed or were passed over
  kExitStopped = 2,    // extract: the run was stopped (cancel, a failed read, a damaged package)
  kExitUsage = 3,      // extract and test: bad usage, or a package that cannot be opened
};

struct ExtractOptions {
  std::string package;
  std::string destination;   // empty: the current folder
  std::string password;      // empty: KSFX_PASSWORD, else asked
  OverwriteMode overwrite = OverwriteMode::kPackage;
  bool quiet = false;
};

// Whether package opens and begins with a stub and a settings block; else
// false with a one-line reason.
bool ProbePackage(const std::string& package, std::string& reason);

// When run.archiveDamaged is set, says on stderr that package is damaged
// or incomplete and why ("ksfx COMMAND: PACKAGE is damaged ..."). Whether
// it is damaged.
bool ReportDamage(const char* command, const std::string& package);

int PackCommand(const PackOptions& options);
int InfoCommand(const std::string& package, bool json);
int ListCommand(const std::string& package, bool json);
int ExtractCommand(const ExtractOptions& options);
int TestCommand(const std::string& package, const std::string& password);
