// The launch command of the run-and-wait package: after a pause, writes the
// folder it was started in to launched.txt there, and exits with 7, so that
// the suite sees whether the package waited for it and passed its code on.
#include <windows.h>

int main() {
  Sleep(1500);
  char folder[MAX_PATH];
  DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
  HANDLE file = CreateFileA("launched.txt", GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
  DWORD written;
  WriteFile(file, folder, length, &written, 0);
  CloseHandle(file);
  return 7;
}
