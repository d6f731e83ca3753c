// The commands of ksfx. Each returns the process's exit code.
#pragma once

#include <string>

#include "frontend/exit_codes.h"
#include "core/packer.h"
#include "terminal.h"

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

// 1234567 as "1,234,567", the way the Welcome page shows sizes.
std::string Grouped(long long value);

// "no", or "yes (certificate table of N bytes at OFFSET)" for the package
// open in run.
std::string SignedText();

// Whether the archive of the signed package open in run lies wholly in
// front of its certificate table (always, for an unsigned one); else false
// with the reason in why.
bool ArchiveInSignedPart(std::string& why);

// quiet: no closing line saying what was made.
int PackCommand(const PackOptions& options, bool quiet);
int InfoCommand(const std::string& package, bool json);
int ListCommand(const std::string& package, bool json);
int ExtractCommand(const ExtractOptions& options);
// quiet: no progress bar, and nothing said when every entry is OK.
int TestCommand(const std::string& package, const std::string& password, bool quiet);
