// What ksfx needs of the operating system beside the engine's platform
// layer, one file per system: the text of a platform error code,
// putting a finished file in place of another, random bytes, a file's
// size and modification time, and reading a part of a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The system's text for an error code of the platform layer
// (PlatformLastError): strerror on POSIX, FormatMessageA on Windows.
std::string PlatformErrorText(uint32_t code);

// Renames from to to, replacing a file that is already there, in one step.
// (Windows: the C runtime's rename refuses to replace, so MoveFileExA with
// MOVEFILE_REPLACE_EXISTING.) False, with the system's reason, on failure.
bool RenameReplacing(const std::string& from, const std::string& to, std::string& reason);

// Fills bytes[0..count) from the system's random source (getrandom;
// rand_s on Windows). False when the system gives none.
bool SystemRandom(uint8_t* bytes, size_t count);

// A file's size and last modification time, to the finest step the system
// keeps (a file rewritten at the same size shows in the time).
struct FileStamp {
  uint64_t size = 0;
  int64_t seconds = 0;       // since 1970, UTC
  int64_t nanoseconds = 0;   // within the second

  bool operator==(const FileStamp& other) const {
    return size == other.size && seconds == other.seconds && nanoseconds == other.nanoseconds;
  }
};

// The stamp of the file or folder at path, links followed. False, with the
// system's reason, when the system gives none. (Windows: through the wide
// calls, so that every name is reached, not only those of the ANSI code
// page.)
bool StampOf(const std::filesystem::path& path, FileStamp& stamp, std::string& reason);

// What ReadFileRange found: how many bytes it read (fewer than asked at
// the file's end), whether the file went on past them, and the file's
// stamp once they were read, taken from the open file.
struct RangeRead {
  size_t got = 0;
  bool more = false;
  FileStamp stamp;
};

// Up to count bytes of the file at path from offset into bytes (resized to
// what was read), links followed; with checkEnd, whether a byte follows
// them (read.more). One open, its reads and the stamp of what was open:
// no second look-up by name. False, with the system's reason, when it
// cannot be opened, read or stamped.
bool ReadFileRange(const std::filesystem::path& path, uint64_t offset, size_t count, bool checkEnd,
                   std::vector<uint8_t>& bytes, RangeRead& read, std::string& reason);
