// The platform calls on Linux, giving the results the Win32 calls give.
#include "platform/platform.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "common/dos_time.h"
#include "platform/case_folding_table.h"

namespace {

// A path in the engine's form ('\' separators) as Linux takes it.
struct NativePath {
  char text[4096];
  explicit NativePath(const char* path) {
    size_t i = 0;
    for (; path[i] && i + 1 < sizeof text; i++) text[i] = path[i] == '\\' ? '/' : path[i];
    text[i] = 0;
  }
};

// Opens path with flags, without blocking on a FIFO, and keeps the handle
// only for a regular file (_lopen refuses folders; FIFOs and devices could
// hold the run for ever). What fstat says of the file goes to st.
int OpenRegular(const char* path, int flags, struct stat* st) {
  int fd = open(NativePath(path).text, flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return kInvalidHandle;
  if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
    close(fd);
    return kInvalidHandle;
  }
  return fd;
}

// The file PlatformCreate made last and its permissions then: it gets its
// attributes through the handle, and writing leaves them as they are.
int createdHandle = kInvalidHandle;
mode_t createdMode;

// The attributes of what lstat or fstat found.
uint32_t AttributesOf(const struct stat& st) {
  uint32_t attributes = S_ISDIR(st.st_mode) ? kAttributeFolder : kAttributeArchive;
  if (!(st.st_mode & S_IWUSR)) attributes |= kAttributeReadOnly;
  return attributes;
}

// The permission bits mode becomes with the attributes: read-only takes
// every write permission away, its absence gives the owner's back.
mode_t ModeWith(mode_t mode, uint32_t attributes) {
  mode &= 07777;
  if (attributes & kAttributeReadOnly) return mode & ~(mode_t)(S_IWUSR | S_IWGRP | S_IWOTH);
  return mode | S_IWUSR;
}

// The DOS date and time, taken as local time, as a time of the system; 0
// when mktime cannot give one.
int DosTimeToTime(uint16_t dosDate, uint16_t dosTime, time_t* when) {
  DosStamp stamp = ReadDosStamp(dosDate, dosTime);
  struct tm local = {};
  local.tm_year = stamp.year - 1900;
  local.tm_mon = stamp.month - 1;
  local.tm_mday = stamp.day;
  local.tm_hour = stamp.hour;
  local.tm_min = stamp.minute;
  local.tm_sec = stamp.second;
  local.tm_isdst = -1;
  *when = mktime(&local);
  return *when != (time_t)-1;
}

// Read-ahead for the files opened for reading. The engine reads an archive
// in pieces of a few thousand bytes and each header where it lies: served
// from buffers of kReadAheadSize, one system call brings in many of them.
// The central directory and the entries' data lie apart, so each handle has
// two buffers: a read goes to the one holding its first byte, or refills the
// one it runs on from, or else the one used less recently. Every refill is a
// pread, so the descriptor's own position is never used: the handle keeps
// where PlatformRead goes on. Writes are never buffered (a write error found
// only at close could not be reported).
const int kReadAheadSize = 64 * 1024;
const int kReadAheadHandles = 8;   // files open for reading at once that get read-ahead

struct ReadBuffer {
  unsigned char data[kReadAheadSize];
  off_t start;      // file offset of data[0]
  int length;       // bytes of data that hold the file's; 0 when empty
  unsigned used;    // the handle's tick when it served a read last
};

struct ReadAhead {
  int taken;        // 1 while an open handle has the slot
  int handle;       // that handle's descriptor
  off_t position;   // where the next PlatformRead starts
  unsigned tick;    // counts the reads served, to tell which buffer is older
  ReadBuffer buffers[2];
};

ReadAhead readAheads[kReadAheadHandles];

ReadAhead* FindReadAhead(int handle) {
  for (ReadAhead& r : readAheads)
    if (r.taken && r.handle == handle) return &r;
  return 0;
}

// A slot for the handle just opened, with empty buffers; none when all are taken.
void AttachReadAhead(int handle) {
  for (ReadAhead& r : readAheads) {
    if (r.taken) continue;
    r.taken = 1;
    r.handle = handle;
    r.position = 0;
    r.tick = 0;
    for (ReadBuffer& b : r.buffers) b.length = b.used = 0;
    return;
  }
}

// The buffer to bring the bytes at offset into.
ReadBuffer* BufferFor(ReadAhead* r, off_t offset) {
  ReadBuffer* older = &r->buffers[0];
  for (ReadBuffer& b : r->buffers) {
    if (b.length > 0 && b.start + b.length == offset) return &b;   // a read running on
    if (b.used < older->used) older = &b;
  }
  return older;
}

// Up to count bytes at offset into out, as pread gives them: the number
// read (short only at the end of the file), or -1 when the first system
// read fails (bytes already read are given first, as a short count).
int ReadThrough(ReadAhead* r, off_t offset, unsigned char* out, int count) {
  int done = 0;
  while (done < count) {
    off_t at = offset + done;
    ReadBuffer* held = 0;
    for (ReadBuffer& b : r->buffers)
      if (at >= b.start && at < b.start + b.length) held = &b;
    if (!held) {
      // A read as large as a buffer goes straight to its destination.
      if (count - done >= kReadAheadSize) {
        ssize_t n = pread(r->handle, out + done, (size_t)(count - done), at);
        if (n < 0) return done > 0 ? done : -1;
        return done + (int)n;
      }
      held = BufferFor(r, at);
      held->length = 0;
      ssize_t n = pread(r->handle, held->data, kReadAheadSize, at);
      if (n < 0) return done > 0 ? done : -1;
      if (n == 0) return done;   // the end of the file
      held->start = at;
      held->length = (int)n;
    }
    int skip = (int)(at - held->start);
    int piece = held->length - skip < count - done ? held->length - skip : count - done;
    memcpy(out + done, held->data + skip, (size_t)piece);
    held->used = ++r->tick;
    done += piece;
  }
  return done;
}

const iconv_t kNoConverter = (iconv_t)-1;

// Legacy names are read in this code page: from it to UTF-8. Opened for
// code page 437 at the first name that needs it, unless one was set.
iconv_t oemNames = kNoConverter;
int oemChosen;   // 1 once a code page was set or 437 was tried

// Format note: the producers of DOS, OS/2 HPFS, NTFS and VFAT (the high
// byte of "version made by": 0, 6, 11, 14) write names in the OEM code page
// of the system they ran on, officially 437.
int WritesOemNames(int host) { return host == 0 || host == 6 || host == 11 || host == 14; }

// Whether the converter keeps bytes 1 to 127 as the same ASCII characters:
// an OEM code page does, and the separators and the name checks rely on it.
int KeepsAscii(iconv_t converter) {
  char ascii[127], out[127 * 4];
  for (int i = 0; i < 127; i++) ascii[i] = (char)(i + 1);
  char* in = ascii;
  char* to = out;
  size_t inLeft = sizeof ascii, outLeft = sizeof out;
  iconv(converter, 0, 0, 0, 0);
  if (iconv(converter, &in, &inLeft, &to, &outLeft) == (size_t)-1) return 0;
  return (size_t)(to - out) == sizeof ascii && memcmp(out, ascii, sizeof ascii) == 0;
}

// A converter from the code page to UTF-8, under either of the names glibc
// gives code pages ("CP850", "IBM866"); kNoConverter when there is none.
iconv_t OpenOemConverter(int codePage) {
  const char* const prefixes[] = {"CP", "IBM"};
  for (const char* prefix : prefixes) {
    char name[24];
    snprintf(name, sizeof name, "%s%d", prefix, codePage);
    iconv_t converter = iconv_open("UTF-8", name);
    if (converter == kNoConverter) continue;
    if (KeepsAscii(converter)) return converter;
    iconv_close(converter);
  }
  return kNoConverter;
}

// text converted to UTF-8 into out (4 bytes of room for each byte of text
// suffice: no OEM character lies beyond the Basic Multilingual Plane, and
// U+FFFD, for a byte that is no character, takes three); its length.
size_t ConvertOem(const char* text, size_t length, char* out) {
  char* in = (char*)text;
  char* to = out;
  size_t inLeft = length, outLeft = length * 4;
  iconv(oemNames, 0, 0, 0, 0);
  while (inLeft > 0 && iconv(oemNames, &in, &inLeft, &to, &outLeft) == (size_t)-1) {
    if ((errno != EILSEQ && errno != EINVAL) || outLeft < 3) break;
    memcpy(to, "\xEF\xBF\xBD", 3);
    to += 3;
    outLeft -= 3;
    in++;
    inLeft--;
    iconv(oemNames, 0, 0, 0, 0);
  }
  return (size_t)(to - out);
}

}  // namespace

extern "C" {

int PlatformOpenRead(const char* path) {
  struct stat st;
  int fd = OpenRegular(path, O_RDONLY, &st);
  if (fd != kInvalidHandle) AttachReadAhead(fd);
  return fd;
}

// The engine's files are mostly new: O_EXCL makes one, a regular file that
// cannot block, or fails when anything stands at path, a link included.
// Only then is what stands there opened, O_NOFOLLOW: a link is never
// written through, and only what proved to be a regular file is emptied.
int PlatformCreate(const char* path) {
  struct stat st;
  int fd = open(NativePath(path).text, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd >= 0 && fstat(fd, &st) != 0) {
    close(fd);
    return kInvalidHandle;
  }
  if (fd < 0) {
    if (errno != EEXIST) return kInvalidHandle;
    fd = OpenRegular(path, O_WRONLY | O_CREAT | O_NOFOLLOW, &st);
    if (fd != kInvalidHandle && st.st_size != 0 && ftruncate(fd, 0) != 0) {
      close(fd);
      return kInvalidHandle;
    }
  }
  if (fd != kInvalidHandle) {
    createdHandle = fd;
    createdMode = st.st_mode;
  }
  return fd;
}

int PlatformRead(int handle, void* buffer, int count) {
  if (count <= 0) return 0;
  if (ReadAhead* r = FindReadAhead(handle)) {
    int n = ReadThrough(r, r->position, (unsigned char*)buffer, count);
    if (n > 0) r->position += n;
    return n;
  }
  ssize_t n = read(handle, buffer, (size_t)count);
  return n < 0 ? -1 : (int)n;
}

int PlatformReadAt(int handle, int64_t offset, void* buffer, int count) {
  if (offset < 0) return -1;
  if (count <= 0) return 0;
  if (ReadAhead* r = FindReadAhead(handle)) return ReadThrough(r, offset, (unsigned char*)buffer, count);
  ssize_t n = pread(handle, buffer, (size_t)count, offset);
  return n < 0 ? -1 : (int)n;
}

int PlatformWrite(int handle, const void* buffer, int count) {
  // Like _lwrite, write as much as the disk takes; a short count means full.
  int done = 0;
  while (done < count) {
    ssize_t n = write(handle, (const char*)buffer + done, (size_t)(count - done));
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;   // took nothing, without a reason: the disk is full
      return done > 0 ? done : -1;
    }
    done += (int)n;
  }
  return done;
}

int64_t PlatformSeek(int handle, int64_t offset, int origin) {
  ReadAhead* r = FindReadAhead(handle);
  if (r && origin != kSeekEnd) {
    // The handle's own position: the descriptor's is the read-ahead's, ahead
    // of it. lseek would only give the sum back, or refuse a negative one.
    off_t to = origin == kSeekCurrent ? r->position + offset : offset;
    if (to < 0) {
      errno = EINVAL;
      return -1;
    }
    r->position = to;
    return to;
  }
  off_t at = lseek(handle, offset, origin == kSeekEnd ? SEEK_END : origin == kSeekCurrent ? SEEK_CUR : SEEK_SET);
  if (r && at >= 0) r->position = at;
  return at < 0 ? -1 : at;
}

void PlatformClose(int handle) {
  if (ReadAhead* r = FindReadAhead(handle)) r->taken = 0;
  if (handle == createdHandle) createdHandle = kInvalidHandle;
  close(handle);
}

// unlink never removes a folder, as DeleteFileA does not.
int PlatformDeleteFile(const char* path) { return unlink(NativePath(path).text) == 0; }

// The identity of what fstat or lstat found.
static int IdentityOf(int ok, const struct stat& st, FileIdentity* identity) {
  uint64_t device = (uint64_t)st.st_dev, inode = (uint64_t)st.st_ino;
  *identity = FileIdentity{{(uint32_t)device, (uint32_t)(device >> 32), (uint32_t)inode, (uint32_t)(inode >> 32)}};
  return ok;
}

int PlatformFileIdentity(int handle, FileIdentity* identity) {
  struct stat st = {};
  return IdentityOf(fstat(handle, &st) == 0, st, identity);
}

int PlatformPathIdentity(const char* path, FileIdentity* identity) {
  struct stat st = {};
  return IdentityOf(lstat(NativePath(path).text, &st) == 0, st, identity);
}

uint32_t PlatformGetAttributes(const char* path) {
  struct stat st;
  if (lstat(NativePath(path).text, &st) != 0) return kNoAttributes;
  return AttributesOf(st);
}

int PlatformSetAttributes(const char* path, uint32_t attributes) {
  NativePath native(path);
  struct stat st;
  if (lstat(native.text, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) return 0;
  mode_t mode = ModeWith(st.st_mode, attributes);
  return mode == (st.st_mode & 07777) || chmod(native.text, mode) == 0;
}

int PlatformIsInTheWay(const char* path, uint32_t* attributes) {
  struct stat st;
  *attributes = kNoAttributes;
  if (lstat(NativePath(path).text, &st) != 0) return 0;
  *attributes = AttributesOf(st);
  return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

int PlatformCreateFolder(const char* path) {
  return mkdir(NativePath(path).text, 0777) == 0;
}

int PlatformRemoveFolder(const char* path) {
  return rmdir(NativePath(path).text) == 0;
}

// The handle is the file written: it was a regular file when it was
// opened, and no link can come between.
void PlatformFinishFile(int handle, const char*, uint16_t dosDate, uint16_t dosTime, uint32_t attributes) {
  time_t when;
  if (DosTimeToTime(dosDate, dosTime, &when)) {
    struct timespec times[2] = {{when, 0}, {when, 0}};
    futimens(handle, times);
  }
  struct stat st;
  st.st_mode = createdMode;
  if (handle == createdHandle || fstat(handle, &st) == 0) {
    mode_t mode = ModeWith(st.st_mode, attributes);
    if (mode != (st.st_mode & 07777)) fchmod(handle, mode);
  }
  PlatformClose(handle);
}

struct FolderSearch {
  DIR* folder;
  char pattern[260];
};

static int NextMatch(FolderSearch* search, char* name) {
  while (struct dirent* entry = readdir(search->folder)) {
    // Windows matches names without regard to case.
    if (fnmatch(search->pattern, entry->d_name, FNM_CASEFOLD) == 0) {
      strncpy(name, entry->d_name, 259);
      name[259] = 0;
      return 1;
    }
  }
  return 0;
}

FolderSearch* PlatformFindFirst(const char* pattern, char* name) {
  // A folder in front of the pattern is searched instead of the current one.
  const char* base = strrchr(pattern, '\\');
  DIR* folder;
  if (base) {
    char path[260];
    size_t length = (size_t)(base - pattern) + 1;   // with the separator: "\" is the root
    if (length >= sizeof path) return 0;
    memcpy(path, pattern, length);
    path[length] = 0;
    folder = opendir(NativePath(path).text);
    pattern = base + 1;
  } else {
    folder = opendir(".");
  }
  if (!folder) return 0;
  FolderSearch* search = (FolderSearch*)malloc(sizeof(FolderSearch));
  if (!search) {
    closedir(folder);
    return 0;
  }
  search->folder = folder;
  // '*' is the only wildcard the engine uses; other fnmatch specials are taken literally.
  size_t j = 0;
  for (size_t i = 0; pattern[i] && j + 2 < sizeof search->pattern; i++) {
    char c = pattern[i];
    if (c == '?' || c == '[' || c == '\\') search->pattern[j++] = '\\';
    search->pattern[j++] = c;
  }
  search->pattern[j] = 0;
  if (!NextMatch(search, name)) {
    PlatformFindClose(search);
    return 0;
  }
  return search;
}

int PlatformFindNext(FolderSearch* search, char* name) { return NextMatch(search, name); }

void PlatformFindClose(FolderSearch* search) {
  closedir(search->folder);
  free(search);
}

void PlatformUseUtf8Paths(int) {}

int PlatformAnsiToUtf8(const char* ansi, char* utf8, int room) {
  int length = (int)strlen(ansi);
  if (length >= room) return -1;
  memcpy(utf8, ansi, (size_t)length + 1);
  return length;
}

int PlatformOemToUtf8(char* text, int room, uint8_t madeByHost) {
  size_t length = strlen(text);
  if (room <= 0) return 0;
  if (!WritesOemNames(madeByHost)) return length < (size_t)room;
  size_t high = 0;
  while (high < length && (unsigned char)text[high] < 0x80) high++;
  if (high == length) return length < (size_t)room;   // ASCII is the same in every OEM code page
  if (!oemChosen) {
    oemNames = OpenOemConverter(437);
    oemChosen = 1;
  }
  if (oemNames == kNoConverter) return length < (size_t)room;   // no table: the bytes are kept
  char* converted = (char*)malloc(length * 4 + 1);
  if (!converted) return length < (size_t)room;
  size_t n = ConvertOem(text, length, converted);
  int fits = n < (size_t)room;
  if (!fits) {
    n = (size_t)room - 1;
    while (n > 0 && ((unsigned char)converted[n] & 0xC0) == 0x80) n--;   // whole characters only
  }
  memcpy(text, converted, n);
  text[n] = 0;
  free(converted);
  return fits;
}

int PlatformSetOemCodePage(int codePage) {
  iconv_t converter = OpenOemConverter(codePage);
  if (converter == kNoConverter) return 0;
  if (oemNames != kNoConverter) iconv_close(oemNames);
  oemNames = converter;
  oemChosen = 1;
  return 1;
}

static uint32_t RunFirst(const CaseRun& run) { return (run.flags & kCaseRunPlane1 ? 0x10000u : 0) | run.first; }

static uint32_t FoldCase(uint32_t codePoint) {
  // The last run that starts at or before the code point.
  int low = 0, high = (int)(sizeof kCaseRuns / sizeof kCaseRuns[0]);
  while (low < high) {
    int middle = (low + high) / 2;
    if (RunFirst(kCaseRuns[middle]) <= codePoint)
      low = middle + 1;
    else
      high = middle;
  }
  if (low == 0) return codePoint;
  const CaseRun& run = kCaseRuns[low - 1];
  uint32_t step = run.flags & kCaseRunStride2 ? 2 : 1;
  uint32_t at = codePoint - RunFirst(run);
  if (at % step || at / step >= run.length) return codePoint;
  return (RunFirst(run) - run.first) + run.folded + at;
}

// The character at text (length bytes left, at least 1) into *codePoint,
// and the bytes it takes; a byte that starts no valid UTF-8 sequence is
// taken alone, as kNoCharacter.
static const uint32_t kNoCharacter = 0x110000;
static int NextCharacter(const unsigned char* text, int length, uint32_t* codePoint) {
  unsigned char c = text[0];
  int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  *codePoint = c < 0x80 ? c : kNoCharacter;
  if (c < 0x80) return 1;
  // Format note: a lead byte of 110xxxxx, 1110xxxx or 11110xxx, then
  // 10xxxxxx bytes; the shortest form only, no surrogate, nothing past U+10FFFF.
  if (more == 0 || more >= length) return 1;
  uint32_t value = c & (0x3F >> more);
  for (int i = 1; i <= more; i++) {
    if ((text[i] & 0xC0) != 0x80) return 1;
    value = value << 6 | (text[i] & 0x3F);
  }
  static const uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
  if (value < kLeast[more] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 1;
  *codePoint = value;
  return more + 1;
}

int PlatformFoldName(const char* name, uint16_t* folded, int room) {
  const unsigned char* text = (const unsigned char*)name;
  int length = (int)strlen(name), n = 0;
  for (int at = 0; at < length;) {
    uint32_t c;
    int taken = NextCharacter(text + at, length - at, &c);
    if (n + 2 >= room) return -1;
    if (c == kNoCharacter) {
      folded[n++] = (uint16_t)(0xDC00 + text[at]);
    } else {
      c = FoldCase(c);
      if (c >= 0x10000) {
        folded[n++] = (uint16_t)(0xD800 + ((c - 0x10000) >> 10));
        c = 0xDC00 + ((c - 0x10000) & 0x3FF);
      }
      folded[n++] = (uint16_t)c;
    }
    at += taken;
  }
  folded[n] = 0;
  return n;
}

uint32_t PlatformLastError() { return (uint32_t)errno; }

const char* PlatformGetEnv(const char* name) { return getenv(name); }

void PlatformModulePath(char* path) {
  ssize_t n = readlink("/proc/self/exe", path, 259);
  path[n > 0 ? n : 0] = 0;
}

}  // extern "C"
