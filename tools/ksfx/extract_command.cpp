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
#include "core/os.h"
#include "package/run_state.h"
#include "platform/platform.h"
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
  if (given) std::snprintf(run.password, sizeof run.password, "%s", given);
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

  if (!options.quiet || !outcome.kept.empty() || !outcome.failed.empty() || !outcome.passedOver.empty()) {
    std::printf(kRunSummaryFormat, outcome.written, (int)outcome.kept.size(), (int)outcome.passedOver.size(),
                (int)outcome.failed.size());
    std::printf("\n");
  }
  PrintEntries(outcome);
  int code = ExitCodeOf("extract", options.package, outcome);
  if (run.settings.launchCommand[0])
    std::printf("launch command (not opened): %s\n", run.settings.launchCommand);
  return code;
}

int TestCommand(const std::string& package, const std::string& password) {
  if (!OpenPackageFile(package, "test")) return kExitBadInput;
  std::string here = AbsolutePath(".");
  std::snprintf(run.destination, sizeof run.destination, "%s", EnginePath(here).c_str());
  run.verifyOnly = 1;
  TakePassword(password);
  TerminalOptions terminal;
  terminal.verifyOnly = true;
  terminal.quiet = true;
  std::string reason;
  const bool inSignedPart = ArchiveInSignedPart(reason);
  const bool isSigned = run.certificateTable != 0;
  RunOutcome outcome = RunEngine(package, terminal);
  PrintEntries(outcome);
  int code = ExitCodeOf("test", package, outcome);
  if (!inSignedPart) {
    std::fprintf(stderr, "ksfx test: %s is signed, but %s\n", package.c_str(), reason.c_str());
    code = kExitBadInput;
  }
  if (code == kExitOk) std::printf("%d entries OK\n", outcome.written);
  if (code == kExitOk && isSigned) std::printf("signed: the whole archive lies in the signed part\n");
  return code;
}
