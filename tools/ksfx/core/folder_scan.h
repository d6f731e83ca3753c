// The files and folders of ksfx pack's inputs as the entries of the ZIP
// archive the packer makes of them: names, DOS times, attributes, and the
// checks that keep out what the stub could not write back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "os.h"

struct ScanOptions {
  std::vector<std::string> exclude;   // glob patterns (Glob), of names or base names
  bool followLinks = false;           // take what a symbolic link points at
  bool utc = false;                   // DOS times in UTC, not the local time zone
  bool hiddenDotfiles = false;        // the hidden attribute on names starting with '.'
  int64_t timeCeiling = -1;           // SOURCE_DATE_EPOCH: no time later than this; -1 none
  std::vector<std::filesystem::path> skip;  // files never taken (the package being written)
};

struct SourceEntry {
  std::string name;                   // the entry's name, UTF-8, '/' between folders, '/' at a folder's end
  std::filesystem::path path;         // where it is on disk
  bool folder = false;
  uint64_t size = 0;                  // a file's length
  FileStamp stamp;                    // its size and time when scanned: reading it must find them still
  uint16_t dosTime = 0, dosDate = 0;
  uint8_t attributes = 0;             // DOS attributes: read-only, hidden, folder
};

// The entries of inputs, in byte order of their names: a folder gives its
// contents (its own name is no entry) and an entry for every folder below
// it; a file is taken under its base name. False, with a one-line reason
// naming the input or entry, for an input that does not exist, a symbolic
// link (unless followLinks), a name that is not UTF-8 or that the stub
// would pass over as unsafe, two names that differ only in case, or the
// same name from two inputs.
bool ScanInputs(const std::vector<std::string>& inputs, const ScanOptions& options,
                std::vector<SourceEntry>& entries, std::string& error);

// Whether name (an entry's name, no trailing '/') matches pattern: '*' any
// run of characters but '/', '**' any run at all, '?' one character but
// '/', '[abc]', '[a-z]', '[!a]' one of a set. A pattern without '/'
// matches the name's last component; one with '/' the whole name.
bool Glob(const std::string& pattern, const std::string& name);

// Why pattern is no pattern Glob can take as meant: "" when it is one;
// else the reason (it is empty, a '[' set is not closed, as in "[]", or a
// range runs backwards, as in "[z-a]").
std::string GlobProblem(const std::string& pattern);

// seconds since 1970 as a DOS date and time, in UTC or the local time
// zone; times before 1980 (which DOS dates cannot hold) become 1980-01-01
// 00:00, after 2107 the last DOS time.
void DosDateTime(int64_t seconds, bool utc, uint16_t& date, uint16_t& time);

// name (UTF-8) folded as Windows compares names (PlatformFoldName), as a
// key: two names of one key are one file there.
std::string FoldCase(const std::string& name);
