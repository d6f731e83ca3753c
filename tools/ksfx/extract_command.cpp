// ksfx extract and ksfx test: the engine's run over a package, driven from
// the terminal front end.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "commands.h"
#include "console.h"
#include "engine_run.h"
#include "extract/folders.h"
#include "package/run_state.h"
#include "platform/platform.h"
#include "terminal.h"

namespace {

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Opens the package as the stub opens itself. False, with a message, when
// it is no package.
// *nothingToRead is set when it opened and proved damaged past reading.
bool OpenPackageFile(const std::string& package, const char* command, bool* nothingToRead) {
  std::string path = AbsolutePath(package), reason;
  if (!ProbePackage(package, reason)) {
    std::fprintf(stderr, "ksfx %s: %s\n", command, reason.c_str());
    return false;
  }
  if (!OpenPackageAsStub(path)) {
    std::fprintf(stderr, "ksfx %s: %s: path too long (at most 259 characters)\n", command, path.c_str());
    return false;
  }
  if (run.archiveFile != kInvalidHandle && run.archiveDamaged == kDamageNoEndRecord) {
    ReportDamage(command, package);
    PlatformClose(run.archiveFile);
    run.archiveFile = kInvalidHandle;
    *nothingToRead = true;
    return false;
  }
  return run.archiveFile != kInvalidHandle;
}

// Runs the engine over the open package through the terminal front end.
// The outcome of the run.
RunOutcome RunEngine(const std::string& package, TerminalOptions options) {
  std::string destination = run.destination;
  options.destination = destination.back() == '\\' ? destination : destination + "\\";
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

// A damaged package that the run still read to its end leaves entries
// out: incomplete, not stopped.
int ExitCodeOf(const RunOutcome& outcome) {
  if (run.abortFlag) return kExitStopped;
  if (run.archiveDamaged != kDamageNone) return kExitIncomplete;
  if (!outcome.finished) return kExitStopped;
  return outcome.failed.empty() && outcome.passedOver.empty() ? kExitOk : kExitIncomplete;
}

void PrintProblems(const RunOutcome& outcome) {
  for (const std::string& name : outcome.passedOver) std::printf("passed over: %s\n", name.c_str());
  for (const std::string& name : outcome.failed) std::printf("failed: %s\n", name.c_str());
}

}  // namespace

int ExtractCommand(const ExtractOptions& options) {
  std::string destination = AbsolutePath(options.destination);
  if (!IsFolder(destination)) {
    CreateFolderTree(destination.c_str());
    if (!IsFolder(destination)) {
      std::fprintf(stderr, "ksfx extract: cannot create the folder %s\n", destination.c_str());
      return kExitUsage;
    }
  }
  while (destination.size() > 1 && std::strchr(PathSeparators(), destination.back())) destination.pop_back();
  if (destination.size() >= sizeof run.destination - 1) {
    std::fprintf(stderr, "ksfx extract: %s: path too long (at most 258 characters)\n", destination.c_str());
    return kExitUsage;
  }
  bool nothingToRead = false;
  if (!OpenPackageFile(options.package, "extract", &nothingToRead)) return nothingToRead ? kExitStopped : kExitUsage;
  std::strcpy(run.destination, EnginePath(destination).c_str());
  TakePassword(options.password);
  if (options.overwrite == OverwriteMode::kAll) run.settings.confirmOverwrite = 0;
  if (options.overwrite == OverwriteMode::kAsk || options.overwrite == OverwriteMode::kNone)
    run.settings.confirmOverwrite = 1;

  TerminalOptions terminal;
  terminal.overwrite = options.overwrite;
  terminal.quiet = options.quiet;
  RunOutcome outcome = RunEngine(options.package, terminal);

  if (!options.quiet || !outcome.failed.empty() || !outcome.passedOver.empty())
    std::printf("%d written, %zu passed over, %zu failed\n", outcome.written, outcome.passedOver.size(),
                outcome.failed.size());
  PrintProblems(outcome);
  ReportDamage("extract", options.package);
  int code = ExitCodeOf(outcome);
  if (code == kExitStopped) std::fprintf(stderr, "ksfx extract: the run was stopped\n");
  if (run.settings.launchCommand[0])
    std::printf("launch command (not opened): %s\n", run.settings.launchCommand);
  return code;
}

int TestCommand(const std::string& package, const std::string& password) {
  bool nothingToRead = false;
  if (!OpenPackageFile(package, "test", &nothingToRead)) return nothingToRead ? kExitIncomplete : kExitUsage;
  std::string here = AbsolutePath(".");
  std::snprintf(run.destination, sizeof run.destination, "%s", EnginePath(here).c_str());
  run.verifyOnly = 1;
  TakePassword(password);
  TerminalOptions terminal;
  terminal.verifyOnly = true;
  terminal.quiet = true;
  RunOutcome outcome = RunEngine(package, terminal);
  PrintProblems(outcome);
  ReportDamage("test", package);
  int code = ExitCodeOf(outcome);
  if (code == kExitStopped) std::fprintf(stderr, "ksfx test: the run was stopped\n");
  if (code == kExitOk) std::printf("%d entries OK\n", outcome.written);
  return code == kExitOk ? kExitOk : kExitIncomplete;
}
