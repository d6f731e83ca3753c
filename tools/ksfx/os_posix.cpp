// The operating system's part of ksfx on POSIX systems.
#include "os.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

std::string PlatformErrorText(uint32_t code) { return std::strerror((int)code); }

bool RenameReplacing(const std::string& from, const std::string& to, std::string& reason) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  reason = std::strerror(errno);
  return false;
}
