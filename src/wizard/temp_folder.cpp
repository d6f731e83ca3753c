// The package's own folder below TEMP: made so that no one else can have
// prepared it or write to it, and removed without following a link.
#include <windows.h>
#include <sddl.h>

#include "wizard/temp_folder.h"

#include "package/run_state.h"
#include "wizard/run_report.h"

namespace {

// Room of the removal's path, in characters: the "\\?\" form reaches past
// MAX_PATH, where a program may well leave files.
const int kRemovePathRoom = 1024;
const int kRemovePasses = 20;       // with a pause between: about five seconds
const DWORD kRemovePauseMs = 250;

int folderLength;                    // of "\\?\" and the folder MakeTempFolder made; 0: none
WCHAR path[kRemovePathRoom];         // that, then the path at hand

int IsDots(const WCHAR* name) {
  return name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2]));
}

// Removes the folder path[0..length) holds and everything in it; 1 when it
// is gone. With report, what stays is logged (a folder only when it alone
// stays). The folder is held open while it is read, so that it cannot be
// swapped for a link, and is read only when it is a folder of its own, not
// a junction or a link to one.
int RemoveFolder(int length, int report) {
  // Without FILE_SHARE_DELETE nothing can rename or remove the folder while
  // the handle is open; its attributes, read then, are those of what is read.
  HANDLE folder = CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ, 0, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, 0);
  int emptied = 1;
  if (folder != INVALID_HANDLE_VALUE &&
      (GetFileAttributesW(path) & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
          FILE_ATTRIBUTE_DIRECTORY) {
    path[length] = '\\';
    path[length + 1] = '*';
    path[length + 2] = 0;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(path, &found);
    for (int more = find != INVALID_HANDLE_VALUE; more; more = FindNextFileW(find, &found)) {
      const WCHAR* name = found.cFileName;
      int n = lstrlenW(name);
      if (IsDots(name)) continue;
      // A name too long for the path stays, and so does its folder.
      if (length + 1 + n >= kRemovePathRoom) continue;
      path[length] = '\\';
      for (int i = 0; i <= n; i++) path[length + 1 + i] = name[i];
      DWORD attributes = found.dwFileAttributes;
      int gone;
      if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == FILE_ATTRIBUTE_DIRECTORY) {
        gone = RemoveFolder(length + 1 + n, report);
      } else {
        // A link is removed itself: RemoveDirectoryW and DeleteFileW never
        // follow one. Only a plain file loses its read-only attribute.
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
          gone = RemoveDirectoryW(path);
        } else {
          if ((attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT)) == FILE_ATTRIBUTE_READONLY)
            SetFileAttributesW(path, attributes & ~FILE_ATTRIBUTE_READONLY);
          gone = DeleteFileW(path);
        }
        if (!gone && report) NoteLine("not removed", path + 4, GetLastError());
      }
      if (!gone) emptied = 0;
    }
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
  }
  path[length] = 0;
  if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);
  if (RemoveDirectoryW(path)) return 1;
  DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return 1;
  if (report && emptied) NoteLine("not removed", path + 4, error);
  return 0;
}

}  // namespace

int MakeTempFolder() {
  char temp[kPathSize];
  DWORD length = GetTempPathA(kPathSize, temp);
  // Full access for the owner alone (the Owner Rights SID): the folder's, and
  // each file's below it; nothing from TEMP's own access list. The
  // descriptor is kept for the run.
  SECURITY_ATTRIBUTES security = {sizeof security, 0, FALSE};
  if (!length || length + 14 > kPathSize ||
      !ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;OICI;FA;;;OW)", SDDL_REVISION_1,
                                                            &security.lpSecurityDescriptor, 0))
    return 0;
  // A name that exists already, as a folder, a file or a link, is never
  // taken: CreateDirectoryA makes only a new folder.
  DWORD name = GetTickCount();
  for (int attempt = 0; attempt < 100; attempt++, name += 0x9E3779B9u) {
    wsprintfA(run.destination, "%sksfx-%08lx", temp, (unsigned long)name);
    if (CreateDirectoryA(run.destination, &security)) {
      // The removal takes the folder from here, never from run.destination,
      // which a run stopped inside an entry leaves holding its output path.
      wsprintfW(path, L"\\\\?\\%S", run.destination);
      folderLength = lstrlenW(path);
      return 1;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return 0;
}

void RemoveTempFolder() {
  if (!folderLength) return;
  for (int pass = 1; pass <= kRemovePasses; pass++) {
    if (RemoveFolder(folderLength, pass == kRemovePasses)) return NoteLine("removed", path + 4, 0);
    Sleep(kRemovePauseMs);
  }
}
