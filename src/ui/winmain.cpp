// Start-up of the stub: find its own program file and open the package in it.
#include <windows.h>

#include "package/package.h"
#include "package/run_state.h"
#include "platform/platform.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  PlatformModulePath(run.modulePath);
  run.password[0] = 0;
  OpenPackage();
  ProposeDestination();
  if (run.archiveFile >= 0) PlatformClose(run.archiveFile);
  return 1;
}
