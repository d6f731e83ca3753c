// The operating system's part of ksfx on POSIX systems.
#include "os.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

std::string PlatformErrorText(uint32_t code) { return std::strerror((int)code); }

bool RenameReplacing(const std::string& from, const std::string& to, std::string& reason) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  reason = std::strerror(errno);
  return false;
}

bool SystemRandom(uint8_t* bytes, size_t count) {
  while (count > 0) {
    ssize_t got = getrandom(bytes, count, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    count -= (size_t)got;
  }
  return true;
}

namespace {

FileStamp StampFrom(const struct stat& st) {
  FileStamp stamp;
  stamp.size = (uint64_t)st.st_size;
  stamp.seconds = (int64_t)st.st_mtim.tv_sec;
  stamp.nanoseconds = (int64_t)st.st_mtim.tv_nsec;
  return stamp;
}

}  // namespace

bool StampOf(const std::filesystem::path& path, FileStamp& stamp, std::string& reason) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  stamp = StampFrom(st);
  return true;
}

bool ReadFileRange(const std::filesystem::path& path, uint64_t offset, size_t count, bool checkEnd,
                   std::vector<uint8_t>& bytes, RangeRead& read, std::string& reason) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    reason = std::strerror(errno);
    return false;
  }
  bytes.resize(count + (checkEnd ? 1 : 0));
  size_t got = 0;
  int error = 0;
  while (got < bytes.size()) {
    ssize_t n = pread(file, bytes.data() + got, bytes.size() - got, (off_t)(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    got += (size_t)n;
  }
  struct stat st;
  if (!error && fstat(file, &st) != 0) error = errno;
  close(file);
  if (error) {
    reason = std::strerror(error);
    return false;
  }
  read.more = got > count;
  read.got = std::min(got, count);
  read.stamp = StampFrom(st);
  bytes.resize(read.got);
  return true;
}
