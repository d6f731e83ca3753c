// The operating system's part of ksfx on POSIX systems.
#include "os.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/random.h>
#include <sys/stat.h>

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

bool StampOf(const std::filesystem::path& path, FileStamp& stamp, std::string& reason) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  stamp.size = (uint64_t)st.st_size;
  stamp.seconds = (int64_t)st.st_mtim.tv_sec;
  stamp.nanoseconds = (int64_t)st.st_mtim.tv_nsec;
  return true;
}
