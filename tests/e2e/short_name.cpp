// Prints the short (8.3) name the system gives the file that its argument
// names, the last component alone, in UTF-8; nothing when it gives none.
// The suite names an entry of a package by another file's short name with it.
#include <windows.h>

#include <stdio.h>

int wmain(int argc, wchar_t** argv) {
  wchar_t shortPath[MAX_PATH];
  if (argc != 2) return 2;
  DWORD n = GetShortPathNameW(argv[1], shortPath, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 1;
  const wchar_t* name = shortPath;
  for (const wchar_t* p = shortPath; *p; p++)
    if (*p == L'\\') name = p + 1;
  char utf8[MAX_PATH * 3];
  if (!WideCharToMultiByte(CP_UTF8, 0, name, -1, utf8, sizeof utf8, 0, 0)) return 1;
  printf("%s\n", utf8);
  return 0;
}
