// The operating system's part of ksfx on Windows.
// rand_s is declared only with this set before the C library's headers.
#define _CRT_RAND_S
#include <stdlib.h>

#include "os.h"

#include <windows.h>

std::string PlatformErrorText(uint32_t code) {
  char text[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, 0, code, 0, text,
                           sizeof text, 0);
  // The system's texts end in a full stop and a line break.
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' || text[n - 1] == '.')) n--;
  return n > 0 ? std::string(text, n) : "system error " + std::to_string(code);
}

bool RenameReplacing(const std::string& from, const std::string& to, std::string& reason) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  reason = PlatformErrorText(GetLastError());
  return false;
}

bool SystemRandom(uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; i++) {
    unsigned int value;
    if (rand_s(&value) != 0) return false;
    bytes[i] = (uint8_t)value;
  }
  return true;
}

namespace {

FileStamp StampFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  FileStamp stamp;
  stamp.size = (uint64_t)info.nFileSizeHigh << 32 | info.nFileSizeLow;
  // FILETIME counts 100-nanosecond steps since 1601.
  const int64_t steps = (int64_t)((uint64_t)info.ftLastWriteTime.dwHighDateTime << 32 |
                                  info.ftLastWriteTime.dwLowDateTime) - 116444736000000000LL;
  stamp.seconds = steps >= 0 ? steps / 10000000 : -((-steps + 9999999) / 10000000);
  stamp.nanoseconds = (steps - stamp.seconds * 10000000) * 100;
  return stamp;
}

}  // namespace

bool StampOf(const std::filesystem::path& path, FileStamp& stamp, std::string& reason) {
  // Opened, not looked up: the handle is the linked file's, as the content
  // read is (FILE_FLAG_BACKUP_SEMANTICS opens folders too).
  HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, 0);
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info);
  const DWORD error = GetLastError();
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (!known) {
    reason = PlatformErrorText(error);
    return false;
  }
  stamp = StampFrom(info);
  return true;
}

bool ReadFileRange(const std::filesystem::path& path, uint64_t offset, size_t count, bool checkEnd,
                   std::vector<uint8_t>& bytes, RangeRead& read, std::string& reason) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, 0);
  if (file == INVALID_HANDLE_VALUE) {
    reason = PlatformErrorText(GetLastError());
    return false;
  }
  bytes.resize(count + (checkEnd ? 1 : 0));
  LARGE_INTEGER at;
  at.QuadPart = (LONGLONG)offset;
  bool ok = SetFilePointerEx(file, at, 0, FILE_BEGIN) != 0;
  size_t got = 0;
  while (ok && got < bytes.size()) {
    DWORD n = 0;
    const size_t rest = bytes.size() - got;
    ok = ReadFile(file, bytes.data() + got, (DWORD)(rest < (1u << 30) ? rest : 1u << 30), &n, 0) != 0;
    if (!ok || n == 0) break;
    got += n;
  }
  BY_HANDLE_FILE_INFORMATION info;
  ok = ok && GetFileInformationByHandle(file, &info);
  const DWORD error = GetLastError();
  CloseHandle(file);
  if (!ok) {
    reason = PlatformErrorText(error);
    return false;
  }
  read.more = got > count;
  read.got = got < count ? got : count;
  read.stamp = StampFrom(info);
  bytes.resize(read.got);
  return true;
}
