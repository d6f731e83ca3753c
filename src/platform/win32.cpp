// The platform calls on Windows: each is the Win32 call named in platform.h.
#include "platform/platform.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

extern "C" {

int PlatformOpenRead(const char* path) { return _lopen(path, OF_READ); }

int PlatformCreate(const char* path) { return _lcreat(path, 0); }

int PlatformRead(int handle, void* buffer, int count) {
  return (int)_lread(handle, buffer, (UINT)count);
}

int PlatformReadAt(int handle, int32_t offset, void* buffer, int count) {
  if (_llseek(handle, offset, FILE_BEGIN) != offset) return -1;
  return (int)_lread(handle, buffer, (UINT)count);
}

int PlatformWrite(int handle, const void* buffer, int count) {
  return (int)_lwrite(handle, (LPCCH)buffer, (UINT)count);
}

int32_t PlatformSeek(int handle, int32_t offset, int origin) {
  return _llseek(handle, offset, origin == kSeekEnd ? FILE_END : FILE_BEGIN);
}

void PlatformClose(int handle) { _lclose(handle); }

int PlatformDeleteFile(const char* path) { return DeleteFileA(path); }

uint32_t PlatformGetAttributes(const char* path) { return GetFileAttributesA(path); }

int PlatformSetAttributes(const char* path, uint32_t attributes) {
  return SetFileAttributesA(path, attributes);
}

int PlatformIsInTheWay(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return 0;
  // Other reparse points (cloud placeholders, deduplicated files) are plain
  // files and folders to whoever writes them.
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(path, &data);
  if (search == INVALID_HANDLE_VALUE) return 0;
  FindClose(search);
  return data.dwReserved0 == IO_REPARSE_TAG_SYMLINK || data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT;
}

int PlatformCreateFolder(const char* path) { return CreateDirectoryA(path, 0); }

int PlatformRemoveFolder(const char* path) { return RemoveDirectoryA(path); }

int PlatformSetDosTime(const char* path, uint16_t dosDate, uint16_t dosTime) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, 0, OPEN_EXISTING, 0, 0);
  if (file == INVALID_HANDLE_VALUE) return 0;
  FILETIME local, utc;
  int ok = DosDateTimeToFileTime(dosDate, dosTime, &local) &&
           LocalFileTimeToFileTime(&local, &utc) && SetFileTime(file, &utc, &utc, &utc);
  CloseHandle(file);
  return ok;
}

struct FolderSearch {
  HANDLE handle;
  WIN32_FIND_DATAA data;
};

static void CopyName(const WIN32_FIND_DATAA& data, char* name) {
  memcpy(name, data.cFileName, MAX_PATH);
  name[MAX_PATH - 1] = 0;
}

FolderSearch* PlatformFindFirst(const char* pattern, char* name) {
  FolderSearch* search = (FolderSearch*)malloc(sizeof(FolderSearch));
  if (!search) return 0;
  search->handle = FindFirstFileA(pattern, &search->data);
  if (search->handle == INVALID_HANDLE_VALUE) {
    free(search);
    return 0;
  }
  CopyName(search->data, name);
  return search;
}

int PlatformFindNext(FolderSearch* search, char* name) {
  if (!FindNextFileA(search->handle, &search->data)) return 0;
  CopyName(search->data, name);
  return 1;
}

void PlatformFindClose(FolderSearch* search) {
  FindClose(search->handle);
  free(search);
}

int PlatformOemToAnsi(char* text, int, uint8_t) {
  OemToCharA(text, text);
  return 1;
}

int PlatformSetOemCodePage(int codePage) { return (UINT)codePage == GetOEMCP(); }

uint32_t PlatformLastError() { return GetLastError(); }

const char* PlatformGetEnv(const char* name) { return getenv(name); }

void PlatformModulePath(char* path) {
  DWORD n = GetModuleFileNameA(0, path, 260);
  path[n < 260 ? n : 259] = 0;
}

}  // extern "C"
