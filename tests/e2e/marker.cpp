// The launch command of the test packages: writes the folder it was started
// in to launched.txt in that folder, so the suite sees where Finish opened it.
#include <windows.h>

int main() {
  char folder[MAX_PATH];
  DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
  HANDLE file = CreateFileA("launched.txt", GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
  DWORD written;
  WriteFile(file, folder, length, &written, 0);
  CloseHandle(file);
  return 0;
}
