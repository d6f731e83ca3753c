// The package's own folder below TEMP: made so that no one else can have
// prepared it or write to it, and removed without following a link.
#include <string.h>
#include <windows.h>

#include "wizard/temp_folder.h"

#include "package/run_state.h"
#include "wizard/run_report.h"

namespace {

// Room of the removal's path, in characters: the "\\?\" form reaches past
// MAX_PATH, where a program may well leave files.
const int kRemovePathRoom = 1024;
const int kRemovePasses = 20;       // with a pause between: about five seconds
const DWORD kRemovePauseMs = 250;
const char kNotRemoved[] = "not removed";  // its end, "removed", for the folder gone

// Format note: a self-relative security descriptor with a protected access
// list of one entry, full access for this process's user, passed on to
// every file and folder below; nothing from TEMP's own access list (SDDL
// "D:P(A;OICI;FA;;;<user>)"). The user's SID, not the Owner Rights one
// (S-1-3-4), which Wine does not know and so grants no one.
const int kDaclAt = 20;                       // the descriptor's header, then the access list
const int kAceAt = kDaclAt + 8;               // the list's header, then its one entry
const int kSidAt = kAceAt + 8;                // the entry's header and mask, then the SID
BYTE ownerOnly[kSidAt + SECURITY_MAX_SID_SIZE];

// Builds ownerOnly for the user of this process's token; 0 when the
// token cannot be read.
int MakeOwnerOnly() {
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return 0;
  union {
    TOKEN_USER user;
    BYTE room[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  } query;
  DWORD got;
  BOOL read = GetTokenInformation(token, TokenUser, &query, sizeof query, &got);
  CloseHandle(token);
  if (!read) return 0;
  const BYTE* sid = (const BYTE*)query.user.User.Sid;
  int sidSize = 8 + 4 * sid[1];               // revision, count, authority, then the sub-authorities
  if (sidSize > (int)SECURITY_MAX_SID_SIZE) return 0;
  const int aceSize = 8 + sidSize, aclSize = 8 + aceSize;
  const BYTE head[kSidAt] = {
      1, 0, 0x04, 0x90,          // revision; SE_DACL_PRESENT | SE_DACL_PROTECTED | SE_SELF_RELATIVE
      0, 0, 0, 0, 0, 0, 0, 0,    // no owner, no group
      0, 0, 0, 0, kDaclAt, 0, 0, 0,  // no SACL; the access list
      2, 0, (BYTE)aclSize, 0, 1, 0, 0, 0,  // ACL revision 2, its size, one entry
      ACCESS_ALLOWED_ACE_TYPE, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, (BYTE)aceSize, 0,
      0xFF, 0x01, 0x1F, 0x00,    // FILE_ALL_ACCESS
  };
  memcpy(ownerOnly, head, sizeof head);
  memcpy(ownerOnly + kSidAt, sid, sidSize);
  return 1;
}

WCHAR* folderEnd;                    // the end of "\\?\" and the folder MakeTempFolder made; 0: none
WCHAR path[kRemovePathRoom];         // that, then the path at hand

int IsDots(const WCHAR* name) {
  return name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2]));
}

// Removes the file or folder that path holds, with these attributes (a
// folder must be empty); with report, logs it when it stays. Only a plain
// file loses its read-only attribute; a link is removed itself
// (RemoveDirectoryW and DeleteFileW never follow one).
int RemoveEntry(DWORD attributes, int report) {
  if ((attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT)) == FILE_ATTRIBUTE_READONLY)
    SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
  int gone = attributes & FILE_ATTRIBUTE_DIRECTORY ? RemoveDirectoryW(path) : DeleteFileW(path);
  if (!gone && report) NoteLine(kNotRemoved, path + 4, GetLastError());
  return gone;
}

// Removes the folder that path holds up to end, and everything in it; 1
// when it is gone. With report, what stays is logged (a folder only when it
// alone stays). Only a folder of its own is entered, never a junction or a
// link to one. No one but the owner can change what is here
// (MakeTempFolder's access list).
int RemoveFolder(WCHAR* end, int report) {
  const DWORD kKind = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  int emptied = 1;
  end[0] = '\\';
  end[1] = '*';
  end[2] = 0;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(path, &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const WCHAR* name = found.cFileName;
      if (IsDots(name)) continue;
      WCHAR* at = end + 1;
      while (*name && at < path + kRemovePathRoom - 3) *at++ = *name++;
      *at = 0;
      DWORD attributes = found.dwFileAttributes;
      // A name too long for the path stays, and so does its folder.
      if (*name || !((attributes & kKind) == FILE_ATTRIBUTE_DIRECTORY ? RemoveFolder(at, report)
                                                                       : RemoveEntry(attributes, report)))
        emptied = 0;
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  *end = 0;
  return RemoveEntry(FILE_ATTRIBUTE_DIRECTORY, report && emptied);
}

}  // namespace

int MakeTempFolder() {
  // GetTempPathA's folder ends in '\'.
  DWORD length = GetTempPathA(kPathSize - 14, run.destination);
  if (!length || length >= kPathSize - 14 || !MakeOwnerOnly()) return 0;
  // A name that exists already, as a folder, a file or a link, is never
  // taken: CreateDirectoryA makes only a new folder.
  SECURITY_ATTRIBUTES ownerOnlyAttributes = {sizeof ownerOnlyAttributes, ownerOnly, FALSE};
  DWORD name = GetTickCount();
  for (int attempt = 0; attempt < 100; attempt++, name += 0x9E3779B9u) {
    wsprintfA(run.destination + length, "ksfx-%08lx", (unsigned long)name);
    if (CreateDirectoryA(run.destination, &ownerOnlyAttributes)) {
      // The removal takes the folder from here, never from run.destination,
      // which a run stopped inside an entry leaves holding its output path.
      folderEnd = path + wsprintfW(path, L"\\\\?\\%S", run.destination);
      return 1;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return 0;
}

void RemoveTempFolder() {
  if (!folderEnd) return;
  for (int pass = 1; pass <= kRemovePasses; pass++) {
    if (RemoveFolder(folderEnd, pass == kRemovePasses)) return NoteLine(kNotRemoved + 4, path + 4, 0);
    Sleep(kRemovePauseMs);
  }
}
