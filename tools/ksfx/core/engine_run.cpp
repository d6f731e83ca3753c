// The engine's run over a package file, as the stub makes it.
#include "engine_run.h"

#include <cstring>
#include <unistd.h>

#include "extract/extract.h"
#include "package/package.h"
#include "package/run_state.h"
#include "platform/platform.h"

std::string EnginePath(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

bool OpenPackageAsStub(const std::string& package) {
  std::string path = EnginePath(package);
  if (path.size() >= sizeof run.modulePath) return false;
  std::strcpy(run.modulePath, path.c_str());
  OpenPackage();
  return true;
}

bool RunInPackageFolder(const std::string& package, const std::function<void()>& body) {
  // Either separator ends the folder: the engine takes both as its '\'.
  std::string folder = package.substr(0, package.find_last_of("/\\") + 1);
  char saved[4096];
  bool restore = getcwd(saved, sizeof saved) != nullptr;
  if (chdir(folder.c_str()) != 0) restore = false;
  body();
  if (run.archiveFile != kInvalidHandle) PlatformClose(run.archiveFile);
  run.archiveFile = kInvalidHandle;
  return !restore || chdir(saved) == 0;
}

bool ExtractInPackageFolder(const std::string& package) { return RunInPackageFolder(package, ExtractAll); }
