// A planted DLL: copied beside a package under the names of DLLs that the
// system loads on demand. When loaded it leaves <its name>.loaded beside
// itself, which the suite must never find.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  char path[MAX_PATH + 8];
  DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
  lstrcpyA(path + length, ".loaded");
  CloseHandle(CreateFileA(path, GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0));
  return TRUE;
}
