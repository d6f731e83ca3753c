// The platform calls on Windows: each is the Win32 call named in platform.h.
#include "platform/platform.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

namespace {

// Zero until PlatformUseUtf8Paths sets it, so paths start out in the ANSI code page.
// PlatformOpenRead and the folder search take ANSI paths whatever its value.
int utf8Paths;   // the entry paths of the calls are UTF-8: the W calls take them

// Shared by every call that goes through Wide, so two converted paths can't be held at once and
// two threads can't convert together.
WCHAR widePath[MAX_PATH];

// A UTF-8 path as the wide-character calls take it, valid until the next
// call. An empty path, which names nothing, when the path is no UTF-8 or
// does not fit.
const WCHAR* Wide(const char* path) {
  // The -1 converts the terminator too, so a path has room for 259 UTF-16 units. A failed
  // conversion may leave part of a path behind, hence the reset.
  if (!MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, widePath, MAX_PATH)) widePath[0] = 0;
  return widePath;
}

}  // namespace

extern "C" {

int PlatformOpenRead(const char* path) { return _lopen(path, OF_READ); }

int PlatformCreate(const char* path) {
  if (!utf8Paths) return _lcreat(path, 0);
  // What _lcreat(path, 0) does, by the wide name.
  HANDLE file = CreateFileW(Wide(path), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
  // Windows handles carry only 32 significant bits, so the cast to int loses nothing in a 64-bit
  // build.
  return file == INVALID_HANDLE_VALUE ? kInvalidHandle : (int)(INT_PTR)file;
}

int PlatformRead(int handle, void* buffer, int count) {
  return (int)_lread(handle, buffer, (UINT)count);
}

int PlatformReadAt(int handle, int64_t offset, void* buffer, int count) {
  if (PlatformSeek(handle, offset, kSeekBegin) != offset) return -1;
  return (int)_lread(handle, buffer, (UINT)count);
}

int PlatformWrite(int handle, const void* buffer, int count) {
  // A write may take less than it was given without an error (a disk that
  // fills up): the rest is written again, which fails with the reason.
  int done = 0;
  while (done < count) {
    SetLastError(0);
    UINT n = _lwrite(handle, (LPCCH)buffer + done, (UINT)(count - done));
    if (n == (UINT)HFILE_ERROR || n == 0) {
      if (!GetLastError()) SetLastError(ERROR_DISK_FULL);
      return done > 0 ? done : -1;
    }
    done += (int)n;
  }
  return done;
}

// PlatformSeek passes its origin to _llseek untranslated, which holds only while these values
// agree.
static_assert(kSeekBegin == FILE_BEGIN && kSeekCurrent == FILE_CURRENT && kSeekEnd == FILE_END,
              "the origins are the system's");

int64_t PlatformSeek(int handle, int64_t offset, int origin) {
  // The handle _lopen gives is the file's handle; the high part carries
  // positions past 2 GiB. A low part of 0xFFFFFFFF is a failure only when
  // the system says so.
  LONG high = (LONG)(offset >> 32);
  DWORD low = SetFilePointer((HANDLE)(INT_PTR)handle, (LONG)offset, &high, (DWORD)origin);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return -1;
  return (int64_t)((uint64_t)(DWORD)high << 32 | low);
}

void PlatformClose(int handle) { _lclose(handle); }

int PlatformDeleteFile(const char* path) {
  return utf8Paths ? DeleteFileW(Wide(path)) : DeleteFileA(path);
}

uint32_t PlatformGetAttributes(const char* path) {
  return utf8Paths ? GetFileAttributesW(Wide(path)) : GetFileAttributesA(path);
}

int PlatformSetAttributes(const char* path, uint32_t attributes) {
  return utf8Paths ? SetFileAttributesW(Wide(path), attributes) : SetFileAttributesA(path, attributes);
}

int PlatformIsInTheWay(const char* path, uint32_t* attributes) {
  DWORD found = PlatformGetAttributes(path);
  *attributes = found;
  // INVALID_FILE_ATTRIBUTES has every bit set, the reparse bit included, so it must be ruled out
  // first. The caller still gets it through attributes and can tell a missing path from a plain
  // one.
  if (found == INVALID_FILE_ATTRIBUTES || !(found & FILE_ATTRIBUTE_REPARSE_POINT)) return 0;
  // Other reparse points (cloud placeholders, deduplicated files) are plain
  // files and folders to whoever writes them.
  HANDLE search;
  DWORD tag;
  if (utf8Paths) {
    WIN32_FIND_DATAW data;
    search = FindFirstFileW(Wide(path), &data);
    tag = data.dwReserved0;
  } else {
    WIN32_FIND_DATAA data;
    search = FindFirstFileA(path, &data);
    tag = data.dwReserved0;
  }
  // The tag means something only when the search succeeded, so this test comes before its use.
  if (search == INVALID_HANDLE_VALUE) return 0;
  FindClose(search);
  return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

int PlatformCreateFolder(const char* path) {
  return utf8Paths ? CreateDirectoryW(Wide(path), 0) : CreateDirectoryA(path, 0);
}

int PlatformRemoveFolder(const char* path) {
  return utf8Paths ? RemoveDirectoryW(Wide(path)) : RemoveDirectoryA(path);
}

void PlatformFinishFile(int handle, const char* path, uint16_t dosDate, uint16_t dosTime, uint32_t attributes) {
  // The handle must go first: the reopening below shares with nobody and would fail while it is
  // open.
  _lclose(handle);
  HANDLE file = utf8Paths ? CreateFileW(Wide(path), GENERIC_WRITE, 0, 0, OPEN_EXISTING, 0, 0)
                          : CreateFileA(path, GENERIC_WRITE, 0, 0, OPEN_EXISTING, 0, 0);
  if (file != INVALID_HANDLE_VALUE) {
    FILETIME local, utc;
    // A DOS date of 0 has month 0 and is refused; the file then keeps the times it has.
    if (DosDateTimeToFileTime(dosDate, dosTime, &local) && LocalFileTimeToFileTime(&local, &utc))
      SetFileTime(file, &utc, &utc, &utc);
    CloseHandle(file);
  }
  // Comes last because a read-only attribute would make the opening for writing above fail.
  PlatformSetAttributes(path, attributes);
}

struct FolderSearch {
  HANDLE handle;
  WIN32_FIND_DATAA data;
};

static void CopyName(const WIN32_FIND_DATAA& data, char* name) {
  // Copies the whole array, so name needs MAX_PATH bytes however short the file name is.
  memcpy(name, data.cFileName, MAX_PATH);
  name[MAX_PATH - 1] = 0;
}

// Name already holds the first match on return, so use it before calling PlatformFindNext. The
// caller owns the result and ends it with PlatformFindClose; after 0 there is nothing to close.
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

// 0 means no further match or an error, and leaves name untouched; the search still has to be
// closed.
int PlatformFindNext(FolderSearch* search, char* name) {
  if (!FindNextFileA(search->handle, &search->data)) return 0;
  CopyName(search->data, name);
  return 1;
}

void PlatformFindClose(FolderSearch* search) {
  FindClose(search->handle);
  free(search);
}

void PlatformUseUtf8Paths(int on) { utf8Paths = on; }

// text of the code page in UTF-8, into utf8[room] (which may be text):
// its length, or -1 when it does not convert or fit.
static int ToUtf8(UINT codePage, const char* text, char* utf8, int room) {
  WCHAR wide[MAX_PATH];
  if (!MultiByteToWideChar(codePage, 0, text, -1, wide, MAX_PATH)) return -1;
  int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, room, 0, 0);
  return n > 0 ? n - 1 : -1;
}

int PlatformAnsiToUtf8(const char* ansi, char* utf8, int room) { return ToUtf8(CP_ACP, ansi, utf8, room); }

int PlatformOemToUtf8(char* text, int room, uint8_t) { return ToUtf8(CP_OEMCP, text, text, room) >= 0; }

// Changes nothing: it only tells whether codePage is the one OemToCharA already converts from.
int PlatformSetOemCodePage(int codePage) { return (UINT)codePage == GetOEMCP(); }

int PlatformFoldName(const char* name, uint16_t* folded, int room) {
  int n = MultiByteToWideChar(CP_UTF8, 0, name, -1, (LPWSTR)folded, room);
  if (!n) return -1;
  CharUpperBuffW((LPWSTR)folded, (DWORD)n);
  return n - 1;
}

uint32_t PlatformLastError() { return GetLastError(); }

const char* PlatformGetEnv(const char* name) { return getenv(name); }

void PlatformModulePath(char* path) {
  DWORD n = GetModuleFileNameA(0, path, 260);
  // A path cut short gives n = 260, so the terminator goes to index 259; a failed call gives 0 and
  // an empty path.
  path[n < 260 ? n : 259] = 0;
}

}  // extern "C"
