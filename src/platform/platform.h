// The file, folder, time and environment calls the engine makes.
//
// One implementation is linked into each program: win32.cpp maps every call
// to the Win32 call named beside it, posix.cpp gives the same results on
// Linux. Paths are byte strings with '\' as separator (posix.cpp turns it
// into '/'): in the ANSI code page, or in UTF-8 for the calls on an entry's
// path once PlatformUseUtf8Paths(1) said so. Handles are small non-negative integers; -1 is invalid.
// The calls have C linkage so that tests can wrap them at link time to inject
// faults (a create that fails, a short write, a read that fails).
#pragma once

#include <stdint.h>

#include "common/dos_attributes.h"

extern "C" {

const int kInvalidHandle = -1;
const int kSeekBegin = 0;   // FILE_BEGIN
const int kSeekCurrent = 1; // FILE_CURRENT
const int kSeekEnd = 2;     // FILE_END
const uint32_t kNoAttributes = 0xFFFFFFFFu;  // INVALID_FILE_ATTRIBUTES

// _lopen(path, OF_READ): opens an existing file for reading; a handle or -1.
// On POSIX only a regular file opens (never a FIFO or a device, which could
// block the run for ever), and its reads are served from a read-ahead of its
// own, with the results the system's reads give.
int PlatformOpenRead(const char* path);
// _lcreat(path, 0): creates a normal file for writing, emptying one that
// exists; a handle or -1. On POSIX a link at path is not followed and only
// a regular file is opened (a new one is made with O_EXCL, which nothing
// standing at path can pass).
int PlatformCreate(const char* path);
// _lread: up to count bytes from the current position; the number read,
// 0 at the end of the file, -1 on error.
int PlatformRead(int handle, void* buffer, int count);
// PlatformSeek to offset from the start, then _lread: up to count bytes read at
// an absolute offset; the number read, or -1. Where the file stands
// afterwards is not defined (POSIX reads without moving it): a read that
// continues from the current position must position first.
int PlatformReadAt(int handle, int64_t offset, void* buffer, int count);
// _lwrite: count bytes at the current position; the number written, which
// is less than count when the disk is full, or -1 on error. A write that
// takes part of the bytes is followed by one for the rest, so that
// PlatformLastError gives the system's reason (ERROR_DISK_FULL, ENOSPC
// when the system gave none).
int PlatformWrite(int handle, const void* buffer, int count);
// SetFilePointer: positions at offset from the start (kSeekBegin), the current
// position (kSeekCurrent) or the end (kSeekEnd); the new position, or -1.
// Seeking 0 from the end gives the length, from the current position where
// the file stands. Positions are 64-bit (Win32: SetFilePointer with its
// high part), so that packages past 2 and 4 GiB are read throughout.
int64_t PlatformSeek(int handle, int64_t offset, int origin);
// _lclose.
void PlatformClose(int handle);

// DeleteFileA: nonzero on success.
int PlatformDeleteFile(const char* path);
// GetFileAttributesA: the attribute bits, or kNoAttributes when path names
// nothing. A link is not followed: its own attributes are given (POSIX: lstat).
uint32_t PlatformGetAttributes(const char* path);
// SetFileAttributesA: nonzero on success. On POSIX only read-only is carried
// (as the owner's write permission) and only to a file or folder, never
// through a link; the other DOS bits have no equivalent.
int PlatformSetAttributes(const char* path, uint32_t attributes);
// Whether a link or a special file stands at path, something that writing
// there would go through or block on; what stands there goes to attributes
// as PlatformGetAttributes gives it. Win32: GetFileAttributesA, then for a
// reparse point FindFirstFileA: a symbolic link or a junction. POSIX: lstat:
// a symbolic link, a FIFO, a socket or a device.
int PlatformIsInTheWay(const char* path, uint32_t* attributes);
// CreateDirectoryA with default security: nonzero when the folder was created.
int PlatformCreateFolder(const char* path);
// RemoveDirectoryA: nonzero when the (empty) folder was removed.
int PlatformRemoveFolder(const char* path);
// Closes the handle of the file written whole at path, giving the file the
// DOS date and time, taken as local time, and the attributes (as
// PlatformSetAttributes does); a time or an attribute that cannot be given
// is left as it is. Win32: _lclose, then CreateFileA (write access, no
// sharing, existing file), DosDateTimeToFileTime, LocalFileTimeToFileTime,
// SetFileTime (creation, access and write time all the same), CloseHandle,
// then SetFileAttributesA. POSIX: futimens and fchmod on the handle itself,
// then close: nothing is looked up by path again.
void PlatformFinishFile(int handle, const char* path, uint16_t dosDate, uint16_t dosTime, uint32_t attributes);

// A file's identity, which two names of one file (a hard link, a Windows
// short name) share: Win32: the volume serial number and the file index
// (GetFileInformationByHandle); POSIX: st_dev and st_ino (fstat).
struct FileIdentity {
  uint32_t part[4];
};
// The identity of the open file: 1, or 0 when the system gives none.
int PlatformFileIdentity(int handle, FileIdentity* identity);
// The identity of the file at an entry's path, opened for its attributes
// only and closed again (Win32: CreateFile with FILE_READ_ATTRIBUTES,
// sharing everything; POSIX: lstat, so a link is not followed): 1, or 0
// when nothing can be opened there.
int PlatformPathIdentity(const char* path, FileIdentity* identity);

// FindFirstFileA / FindNextFileA / FindClose over the folder that pattern
// names in front of its last '\' (the current folder when it holds none):
// the entries whose names match the rest ('*' is the only wildcard), in the
// file system's order. Each result's name (no folder) goes to name[260],
// which may lie in pattern's own buffer: the pattern is read first.
// PlatformFindFirst gives 0 when nothing matches.
struct FolderSearch;
FolderSearch* PlatformFindFirst(const char* pattern, char* name);
int PlatformFindNext(FolderSearch* search, char* name);
void PlatformFindClose(FolderSearch* search);

// Whether the paths given to the calls on an entry's path (PlatformCreate,
// PlatformDeleteFile, PlatformPathIdentity, PlatformGetAttributes, PlatformSetAttributes,
// PlatformIsInTheWay, PlatformCreateFolder, PlatformRemoveFolder,
// PlatformFinishFile) are UTF-8 from now on (1), or in the ANSI code page
// (0, as at start). Win32: UTF-8 paths go to the wide-character calls
// (CreateFileW, DeleteFileW, GetFileAttributesW, SetFileAttributesW,
// FindFirstFileW, CreateDirectoryW, RemoveDirectoryW) through
// MultiByteToWideChar(CP_UTF8). POSIX paths are bytes, UTF-8 already.
// Volumes are always opened and searched for by ANSI paths.
void PlatformUseUtf8Paths(int on);
// The ANSI path in UTF-8, into utf8[room]: its length, or -1 when it does
// not fit. Win32: MultiByteToWideChar(CP_ACP), WideCharToMultiByte(CP_UTF8).
// POSIX: copied as it is.
int PlatformAnsiToUtf8(const char* ansi, char* utf8, int room);

// An entry name in its producer's legacy code page to UTF-8, in place.
// room is the bytes text may fill, its NUL included; madeByHost is the
// producer's system (the high byte of "version made by"). 1 when the
// converted name fits room; 0 when it does not (text then holds as much of
// it as fits, whole characters, for messages). A character may take three
// bytes for one. Win32: MultiByteToWideChar(CP_OEMCP), whatever the host,
// then WideCharToMultiByte(CP_UTF8): each byte becomes the character the
// OEM code page gives it, never a look-alike (no best fit); a name that
// does not fit leaves text undefined (the engine gives room for three
// bytes a byte). POSIX: names
// from the systems that write OEM code pages (DOS, OS/2 HPFS, NTFS, VFAT)
// are converted from the OEM code page (a byte that is no character there
// becomes U+FFFD); other systems' names are kept byte for byte (Unix
// archivers write the bytes of the file system's names).
int PlatformOemToUtf8(char* text, int room, uint8_t madeByHost);

// The OEM code page that PlatformOemToUtf8 reads names in. 1 when it is
// taken; 0 when it cannot be. POSIX: any code page iconv has a table for
// whose first 128 characters are ASCII (CP437, CP850, IBM866, CP932 ...);
// 437 until set. Win32: the system's OEM code page (GetOEMCP), the only
// one taken.
int PlatformSetOemCodePage(int codePage);

// The name (UTF-8) as Windows compares file names, into folded[room] as
// UTF-16 units: two names that fold alike are one file there. The number
// of units, or -1 when they do not fit room. Win32:
// MultiByteToWideChar(CP_UTF8), then CharUpperBuffW, the system's own
// upcase (NTFS compares names by their UTF-16 units). POSIX: each
// character in Unicode's simple case folding over every plane
// (scripts/make-case-folding.py); a byte that is no UTF-8 (of a Unix name
// kept as its bytes) becomes a lone surrogate, U+DC00 plus its value,
// which no other name's text holds.
int PlatformFoldName(const char* name, uint16_t* folded, int room);

// GetLastError: the system's error code of the call that failed last
// (POSIX: errno). Read right after the failed call, before any other.
uint32_t PlatformLastError();

// The environment variable's value, or 0 when it is not defined.
const char* PlatformGetEnv(const char* name);
// GetModuleFileNameA(0, path, 260): the running program's full path.
void PlatformModulePath(char* path);

}  // extern "C"
