// The launch command of the test packages: writes the folder it was started
// in to launched.txt in that folder, so the suite sees where Finish opened
// it. Built twice: as marker (at once, exit 0) and as waiter (after a pause,
// exit 7), so that the suite also sees whether a package waited for it and
// passed its code on.
#include <windows.h>

#ifndef MARKER_PAUSE_MS
#define MARKER_PAUSE_MS 0
#define MARKER_EXIT_CODE 0
#endif

int main() {
  Sleep(MARKER_PAUSE_MS);
  char folder[MAX_PATH];
  DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
  // Written under another name and renamed into place: the suite polls for
  // launched.txt and reads it as soon as it is there, so it must appear
  // whole, never open or half written.
  HANDLE file = CreateFileA("launched.tmp", GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
  DWORD written;
  WriteFile(file, folder, length, &written, 0);
  CloseHandle(file);
  MoveFileExA("launched.tmp", "launched.txt", MOVEFILE_REPLACE_EXISTING);
  return MARKER_EXIT_CODE;
}
