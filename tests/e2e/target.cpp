// The program of the installer packages' launch commands. Started as
// target.exe REPORT CODE [ARGUMENT...], it appends to REPORT its working
// folder, the value of TEMP, each argument after CODE and "end", one a
// line; leaves files of its own in its working folder (one read-only, one
// in a folder of their own) for the package to remove; and exits with
// CODE. An argument "hold" also starts a copy of it that keeps held.txt in
// the folder open, unshared, for two seconds after this one has ended.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "--hold") == 0) {
    HANDLE held = CreateFileA("held.txt", GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
    Sleep(2000);
    CloseHandle(held);
    return 0;
  }
  if (argc < 3) return 99;
  char folder[MAX_PATH];
  GetCurrentDirectoryA(sizeof folder, folder);
  const char* temp = getenv("TEMP");
  FILE* report = fopen(argv[1], "ab");
  if (!report) return 98;
  fprintf(report, "%s\r\n%s\r\n", folder, temp ? temp : "");
  for (int i = 3; i < argc; i++) fprintf(report, "%s\r\n", argv[i]);
  fprintf(report, "end\r\n");
  fclose(report);

  FILE* left = fopen("left.txt", "wb");
  if (left) {
    fputs("left by the program\r\n", left);
    fclose(left);
  }
  SetFileAttributesA("left.txt", FILE_ATTRIBUTE_READONLY);
  CreateDirectoryA("made", 0);
  CreateDirectoryA("made\\deeper", 0);
  FILE* deeper = fopen("made\\deeper\\x.txt", "wb");
  if (deeper) fclose(deeper);

  for (int i = 3; i < argc; i++) {
    if (strcmp(argv[i], "hold") != 0) continue;
    char self[MAX_PATH], line[MAX_PATH + 20];
    GetModuleFileNameA(0, self, MAX_PATH);
    snprintf(line, sizeof line, "\"%s\" --hold", self);
    STARTUPINFOA startup = {sizeof startup};
    PROCESS_INFORMATION process;
    if (CreateProcessA(self, line, 0, 0, FALSE, 0, 0, 0, &startup, &process)) {
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
    // Held before this one ends.
    for (int tries = 0; tries < 100 && GetFileAttributesA("held.txt") == INVALID_FILE_ATTRIBUTES; tries++) Sleep(20);
  }
  return atoi(argv[2]);
}
