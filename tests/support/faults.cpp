#include "support/faults.h"

#include <cerrno>
#include <map>

#include "platform/platform.h"

Faults faults;

namespace {

// The path each open handle was opened with.
std::map<int, std::string>& HandlePaths() {
  static std::map<int, std::string> paths;
  return paths;
}

// Where each handle's PlatformRead goes on: set by PlatformSeek, moved by
// PlatformRead (the platform may read ahead, so the descriptor's own
// position does not tell).
std::map<int, long long>& ReadPositions() {
  static std::map<int, long long> positions;
  return positions;
}

bool Contains(const std::string& text, const std::string& part) {
  return !part.empty() && text.find(part) != std::string::npos;
}

int Track(int handle, const char* path) {
  if (handle >= 0) {
    HandlePaths()[handle] = path;
    faults.openHandles++;
  }
  return handle;
}

}  // namespace

void Faults::Reset() {
  *this = Faults();
  HandlePaths().clear();
  ReadPositions().clear();
}

extern "C" {

int __real_PlatformCreate(const char* path);
int __real_PlatformOpenRead(const char* path);
int __real_PlatformRead(int handle, void* buffer, int count);
int __real_PlatformReadAt(int handle, int64_t offset, void* buffer, int count);
int __real_PlatformWrite(int handle, const void* buffer, int count);
int64_t __real_PlatformSeek(int handle, int64_t offset, int origin);
void __real_PlatformClose(int handle);
void __real_PlatformFinishFile(int handle, const char* path, uint16_t dosDate, uint16_t dosTime,
                               uint32_t attributes);

// A failure injected here gives the reason the system would give.
int __wrap_PlatformCreate(const char* path) {
  if (Contains(path, faults.failCreate)) {
    errno = EACCES;
    return kInvalidHandle;
  }
  return Track(__real_PlatformCreate(path), path);
}

int __wrap_PlatformOpenRead(const char* path) {
  if (Contains(path, faults.failOpen)) {
    errno = EACCES;
    return kInvalidHandle;
  }
  return Track(__real_PlatformOpenRead(path), path);
}

// Whether a read of count bytes at offset of handle is to fail.
static bool ReadFails(int handle, long long offset, int count) {
  return faults.failReadAt >= 0 &&
         (faults.readFailPath.empty() || Contains(HandlePaths()[handle], faults.readFailPath)) &&
         offset <= faults.failReadAt && faults.failReadAt < offset + count;
}

int __wrap_PlatformRead(int handle, void* buffer, int count) {
  if (ReadFails(handle, ReadPositions()[handle], count)) return -1;
  int n = __real_PlatformRead(handle, buffer, count);
  if (n > 0) ReadPositions()[handle] += n;
  return n;
}

int64_t __wrap_PlatformSeek(int handle, int64_t offset, int origin) {
  int64_t at = __real_PlatformSeek(handle, offset, origin);
  if (at >= 0) ReadPositions()[handle] = at;
  return at;
}

int __wrap_PlatformReadAt(int handle, int64_t offset, void* buffer, int count) {
  if (ReadFails(handle, offset, count)) return -1;
  return __real_PlatformReadAt(handle, offset, buffer, count);
}

int __wrap_PlatformWrite(int handle, const void* buffer, int count) {
  if (faults.writeBudget >= 0 && count > faults.writeBudget) {
    count = (int)faults.writeBudget;
    errno = ENOSPC;
  }
  int written = count <= 0 ? 0 : faults.discardWrites ? count : __real_PlatformWrite(handle, buffer, count);
  if (written > 0) {
    if (faults.writeBudget >= 0) faults.writeBudget -= written;
    if (faults.countWrites) faults.writesCounted += written;
    faults.writeSizes.push_back(written);
  }
  return written;
}

// Forgets the handle as PlatformClose does.
static void Untrack(int handle) {
  if (HandlePaths().erase(handle)) faults.openHandles--;
  ReadPositions().erase(handle);
}

void __wrap_PlatformClose(int handle) {
  Untrack(handle);
  __real_PlatformClose(handle);
}

// Finishing a file closes its handle.
void __wrap_PlatformFinishFile(int handle, const char* path, uint16_t dosDate, uint16_t dosTime,
                               uint32_t attributes) {
  Untrack(handle);
  __real_PlatformFinishFile(handle, path, dosDate, dosTime, attributes);
}

}  // extern "C"
