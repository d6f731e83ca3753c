// ksfx extract and ksfx test: the engine's run over a package, driven from
// the terminal front end.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "commands.h"
#include "console.h"
#include "core/ansi.h"
#include "core/engine_run.h"
#include "frontend/entry_words.h"
#include "frontend/services.h"
#include "core/os.h"
#include "package/package.h"
#include "package/run_state.h"
#include "platform/platform.h"
#include "printable.h"
#include "terminal.h"

namespace {

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Opens the package as the stub opens itself. False, with a message, when
// it is no package, cannot be opened, or proved damaged past reading.
bool OpenPackageFile(const std::string& package, const char* command) {
  std::string path;
  if (!OpenPackage(package, command, &path)) return false;
  if (run.archiveDamaged == kDamageNoEndRecord) {
    ReportDamage(command, package);
    PlatformClose(run.archiveFile);
    run.archiveFile = kInvalidHandle;
    return false;
  }
  return true;
}

// Runs the engine over the open package through the terminal front end.
// The outcome of the run.
RunOutcome RunEngine(const std::string& package, const TerminalOptions& options) {
  BeginTerminalRun(options);
  bool returned = ExtractInPackageFolder(AbsolutePath(package));
  int error = errno;
  RunOutcome outcome = EndTerminalRun();
  if (!returned)
    std::fprintf(stderr, "ksfx: cannot return to the current folder: %s\n", std::strerror(error));
  return outcome;
}

void TakePassword(const std::string& password) {
  const char* given = !password.empty() ? password.c_str() : PlatformGetEnv("KSFX_PASSWORD");
  if (!given) return;
  // The command line and the environment are UTF-8: AES entries take the
  // password as it is, the traditional cipher in this form first.
  std::snprintf(run.password, sizeof run.password, "%s", given);
  std::snprintf(run.passwordUtf8, sizeof run.passwordUtf8, "%s", given);
}

// The exit code of a run, said on stderr where the entries' lines do not
// say it: stopped here (a cancel, or a password or volume not had); a
// package damaged, or one the run could not read to its end, whatever was
// written of it; else whether every entry was written or kept.
int ExitCodeOf(const char* command, const std::string& package, const RunOutcome& outcome) {
  const bool damaged = ReportDamage(command, package);
  if (outcome.stopped) {
    std::fprintf(stderr, "ksfx %s: the run was stopped\n", command);
    return kExitStopped;
  }
  if (damaged) return kExitBadInput;
  if (run.abortFlag || !outcome.finished) {
    std::fprintf(stderr, "ksfx %s: %s could not be read to its end (cut short or damaged, or a read failed)\n",
                 command, package.c_str());
    return kExitBadInput;
  }
  return outcome.failed.empty() && outcome.passedOver.empty() ? kExitOk : kExitIncomplete;
}

// "1 file", "3 files".
std::string Counted(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "3 files written, 2 folders made, 0 kept, 0 passed over, 0 failed".
std::string RunSummary(const RunOutcome& outcome) {
  return Counted(outcome.written - outcome.folders, "file", "files") + " written, " +
         Counted(outcome.folders, "folder", "folders") + " made, " + std::to_string(outcome.kept.size()) +
         " kept, " + std::to_string(outcome.passedOver.size()) + " passed over, " +
         std::to_string(outcome.failed.size()) + " failed";
}

void PrintEntries(const RunOutcome& outcome) {
  for (const std::string& name : outcome.kept) std::printf("kept: %s\n", name.c_str());
  for (const std::string& name : outcome.passedOver) std::printf("passed over: %s\n", name.c_str());
  for (const std::string& name : outcome.failed) std::printf("failed: %s\n", name.c_str());
}

}  // namespace

int ExtractCommand(const ExtractOptions& options) {
  // The folder as the command line gives it (UTF-8), in the form the file
  // system calls and the engine's paths take.
  std::string given;
  if (!Utf8ToFileName(options.destination, given)) {
    std::fprintf(stderr, "ksfx extract: the folder %s cannot be named in the system's code page\n",
                 options.destination.c_str());
    return kExitUsage;
  }
  std::string destination = AbsolutePath(given);
  const std::string shown = FileNameToUtf8(destination);
  if (!IsFolder(destination)) {
    std::error_code error;
    std::filesystem::create_directories(destination, error);
    if (!IsFolder(destination)) {
      std::fprintf(stderr, "ksfx extract: cannot create the folder %s: %s\n", shown.c_str(),
                   error ? error.message().c_str() : "a file of that name is there");
      return kExitUsage;
    }
  }
  while (destination.size() > 1 && std::strchr(PathSeparators(), destination.back())) destination.pop_back();
  if (destination.size() >= sizeof run.destination - 1) {
    std::fprintf(stderr, "ksfx extract: %s: path too long (at most 258 characters)\n",
                 FileNameToUtf8(destination).c_str());
    return kExitUsage;
  }
  if (!OpenPackageFile(options.package, "extract")) return kExitBadInput;
  std::strcpy(run.destination, EnginePath(destination).c_str());
  TakePassword(options.password);
  if (options.overwrite == OverwriteMode::kAll) run.settings.confirmOverwrite = 0;
  if (options.overwrite == OverwriteMode::kAsk || options.overwrite == OverwriteMode::kNone)
    run.settings.confirmOverwrite = 1;

  TerminalOptions terminal;
  terminal.overwrite = options.overwrite;
  terminal.quiet = options.quiet;
  RunOutcome outcome = RunEngine(options.package, terminal);

  if (!options.quiet || !outcome.kept.empty() || !outcome.failed.empty() || !outcome.passedOver.empty())
    std::printf("%s\n", RunSummary(outcome).c_str());
  PrintEntries(outcome);
  if (outcome.notReplaced > 0)
    std::fprintf(stderr, "ksfx extract: %s not replaced (--overwrite all replaces them)\n",
                 Counted(outcome.notReplaced, "existing file", "existing files").c_str());
  int code = ExitCodeOf("extract", options.package, outcome);
  if (run.settings.launchCommand[0])
    std::printf("launch command (not opened): %s\n", Printable(run.settings.launchCommand).c_str());
  return code;
}

int TestCommand(const std::string& package, const std::string& password, bool quiet) {
  if (!OpenPackageFile(package, "test")) return kExitBadInput;
  // Paths are measured as the stub would write them: below the folder the
  // package proposes (its own, else TEMP, else C:\), not below this one.
  ProposeDestination();
  const std::string proposed = AnsiToUtf8(run.destination);
  run.verifyOnly = 1;
  TakePassword(password);
  TerminalOptions terminal;
  terminal.verifyOnly = true;
  terminal.quiet = quiet;
  std::string reason;
  const bool inSignedPart = ArchiveInSignedPart(reason);
  const bool isSigned = run.certificateTable != 0;
  const bool multiVolume = run.settings.multiVolume != 0;
  RunOutcome outcome = RunEngine(package, terminal);
  PrintEntries(outcome);
  const std::string tooLong = EntryReason(kEntryPathTooLong);
  for (const std::string& failed : outcome.failed)
    if (failed.find(tooLong) != std::string::npos) {
      std::fprintf(stderr, "ksfx test: paths are measured below %s, the folder the package proposes\n",
                   Printable(proposed).c_str());
      break;
    }
  int code = ExitCodeOf("test", package, outcome);
  // A run that was stopped ends with the stop's code, as extract's does;
  // the fault in the signed part is said all the same.
  if (!inSignedPart) {
    std::fprintf(stderr, "ksfx test: %s is signed, but %s\n", package.c_str(), reason.c_str());
    if (code != kExitStopped) code = kExitBadInput;
  }
  if (code == kExitOk && !quiet) std::printf("%s OK\n", Counted(outcome.written, "entry", "entries").c_str());
  // Only a set's first volume can carry a signature: the others are
  // vouched for by nothing.
  if (code == kExitOk && isSigned && !multiVolume && !quiet)
    std::printf("signed: the whole archive lies in the signed part\n");
  if (code == kExitOk && isSigned && multiVolume && !quiet)
    std::printf("signed: volume 1 only (its share of the archive lies in the signed part); the set's other "
                "volumes are not signed\n");
  return code;
}
