// The folder scanner of ksfx pack: walks the inputs and makes each file and
// folder an entry, refusing what the stub would not extract as it is.
#include "folder_scan.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <set>

#include "common/dos_attributes.h"
#include "common/dos_time.h"
#include "extract/entry_names.h"
#include "extract/name_form.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

struct Walk {
  const ScanOptions& options;
  std::vector<SourceEntry>& entries;
  std::string& error;
  std::set<fs::path> openFolders;   // canonical folders on the way down (link loops)
  std::vector<fs::path> presentSkips;   // the options' skip paths that exist: only those can match
};

bool Fail(std::string& error, const std::string& reason) {
  error = reason;
  return false;
}

bool Excluded(const ScanOptions& options, const std::string& name) {
  for (const std::string& pattern : options.exclude)
    if (Glob(pattern, name)) return true;
  return false;
}

bool Skipped(const Walk& walk, const fs::path& path) {
  for (const fs::path& skip : walk.presentSkips) {
    std::error_code failed;
    if (fs::equivalent(path, skip, failed)) return true;
  }
  return false;
}

// Adds the entry for path under name (folders with their '/'), and for a
// folder everything below it.
bool Visit(Walk& walk, const fs::path& path, const std::string& name, bool isInput);

// status is the file's or folder's own (links followed), for its permissions.
bool AddEntry(Walk& walk, const fs::path& path, const std::string& name, bool folder, fs::file_status status) {
  const ScanOptions& options = walk.options;
  if (!IsValidUtf8((const uint8_t*)name.data(), (int)name.size()))
    return Fail(walk.error, "the name " + name + " is not UTF-8 text");
  if (name.find('\\') != std::string::npos)
    return Fail(walk.error, "the name " + name + " holds a '\\', which Windows takes for a separator");
  std::string windowsName = name;
  std::replace(windowsName.begin(), windowsName.end(), '/', '\\');
  if (folder) windowsName.pop_back();
  if (!IsSafeEntryName(windowsName.c_str(), 1))
    return Fail(walk.error, "the name " + name + " would not be extracted (a reserved or unsafe name on Windows, or one it changes or refuses)");
  SourceEntry entry;
  entry.name = name;
  entry.path = path;
  entry.folder = folder;
  std::string reason;
  if (!StampOf(path, entry.stamp, reason)) return Fail(walk.error, "cannot read " + path.u8string() + ": " + reason);
  if (!folder) entry.size = entry.stamp.size;
  int64_t seconds = entry.stamp.seconds;
  if (options.timeCeiling >= 0 && seconds > options.timeCeiling) seconds = options.timeCeiling;
  DosDateTime(seconds, options.utc, entry.dosDate, entry.dosTime);
  if ((status.permissions() & fs::perms::owner_write) == fs::perms::none) entry.attributes |= kAttributeReadOnly;
  size_t slash = name.find_last_of('/', name.size() - 2);
  size_t base = slash == std::string::npos ? 0 : slash + 1;
  if (options.hiddenDotfiles && name[base] == '.') entry.attributes |= kAttributeHidden;
  if (folder) entry.attributes |= kAttributeFolder;
  walk.entries.push_back(entry);
  return true;
}

bool VisitFolder(Walk& walk, const fs::path& path, const std::string& prefix) {
  std::error_code failed;
  fs::path canonical = fs::canonical(path, failed);
  if (!walk.openFolders.insert(canonical).second)
    return Fail(walk.error, path.u8string() + " lies inside itself through a symbolic link");
  std::vector<fs::path> children;
  fs::directory_iterator it(path, failed), end;
  for (; !failed && it != end; it.increment(failed)) children.push_back(it->path());
  if (failed) return Fail(walk.error, "cannot read the folder " + path.u8string() + ": " + failed.message());
  for (const fs::path& child : children)
    if (!Visit(walk, child, prefix + child.filename().u8string(), false)) return false;
  walk.openFolders.erase(canonical);
  return true;
}

bool Visit(Walk& walk, const fs::path& path, const std::string& name, bool isInput) {
  std::error_code failed;
  fs::file_status link = fs::symlink_status(path, failed);
  if (failed || !fs::exists(link)) return Fail(walk.error, "cannot open " + path.u8string() + ": No such file or directory");
  if (fs::is_symlink(link) && !walk.options.followLinks)
    return Fail(walk.error, (name.empty() ? path.u8string() : name) +
                                " is a symbolic link (--follow-links takes what it points at)");
  // What is not a link is its own target: asked once.
  fs::file_status status = fs::is_symlink(link) ? fs::status(path, failed) : link;
  if (failed) return Fail(walk.error, (name.empty() ? path.u8string() : name) + " is a symbolic link to nothing");
  if (!name.empty() && Excluded(walk.options, name)) return true;
  if (fs::is_directory(status)) {
    // An input folder gives its contents; its own name is no entry.
    if (!isInput && !AddEntry(walk, path, name + "/", true, status)) return false;
    return VisitFolder(walk, path, isInput ? "" : name + "/");
  }
  if (!fs::is_regular_file(status))
    return Fail(walk.error, (name.empty() ? path.u8string() : name) + " is neither a file nor a folder");
  if (Skipped(walk, path)) return true;
  return AddEntry(walk, path, name, false, status);
}

void AppendUtf8(uint32_t point, std::string& text) {
  if (point < 0x80) {
    text += (char)point;
  } else if (point < 0x800) {
    text += (char)(0xC0 | point >> 6);
    text += (char)(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    text += (char)(0xE0 | point >> 12);
    text += (char)(0x80 | (point >> 6 & 0x3F));
    text += (char)(0x80 | (point & 0x3F));
  } else {
    text += (char)(0xF0 | point >> 18);
    text += (char)(0x80 | (point >> 12 & 0x3F));
    text += (char)(0x80 | (point >> 6 & 0x3F));
    text += (char)(0x80 | (point & 0x3F));
  }
}

// Whether the pattern from p matches the name from n.
bool Match(const char* p, const char* n) {
  for (; *p; p++, n++) {
    if (p[0] == '*' && p[1] == '*') {
      for (const char* rest = n;; rest++) {
        if (Match(p + 2, rest)) return true;
        if (!*rest) return false;
      }
    }
    if (*p == '*') {
      for (const char* rest = n;; rest++) {
        if (Match(p + 1, rest)) return true;
        if (!*rest || *rest == '/') return false;
      }
    }
    if (!*n || (*n == '/' && *p != '/')) return false;
    if (*p == '[') {
      const char* q = p + 1;
      bool negate = *q == '!';
      if (negate) q++;
      bool found = false;
      for (bool first = true; *q && (first || *q != ']'); q++, first = false) {
        if (q[1] == '-' && q[2] && q[2] != ']') {
          found |= (unsigned char)*n >= (unsigned char)q[0] && (unsigned char)*n <= (unsigned char)q[2];
          q += 2;
        } else {
          found |= *q == *n;
        }
      }
      if (!*q) return *n == '[' && Match(p + 1, n + 1);   // no closing ']': a plain '['
      if (found == negate) return false;
      p = q;
    } else if (*p != '?' && *p != *n) {
      return false;
    }
  }
  return !*n;
}

}  // namespace

bool Glob(const std::string& pattern, const std::string& name) {
  if (pattern.find('/') != std::string::npos) return Match(pattern.c_str(), name.c_str());
  size_t slash = name.rfind('/');
  return Match(pattern.c_str(), name.c_str() + (slash == std::string::npos ? 0 : slash + 1));
}

std::string GlobProblem(const std::string& pattern) {
  if (pattern.empty()) return "an empty pattern matches nothing";
  for (size_t at = 0; at < pattern.size(); at++) {
    if (pattern[at] != '[') continue;
    size_t q = at + 1;
    if (q < pattern.size() && pattern[q] == '!') q++;
    // As Match reads a set: its first character is a member, ']' too.
    for (bool first = true; q < pattern.size() && (first || pattern[q] != ']'); q++, first = false) {
      if (q + 2 < pattern.size() && pattern[q + 1] == '-' && pattern[q + 2] != ']') {
        if ((unsigned char)pattern[q] > (unsigned char)pattern[q + 2])
          return "the range " + pattern.substr(q, 3) + " runs backwards";
        q += 2;
      }
    }
    if (q >= pattern.size()) return "the set opened by '[' is not closed by ']' (a '[' of its own is [[])";
    at = q;
  }
  return "";
}

void DosDateTime(int64_t seconds, bool utc, uint16_t& date, uint16_t& time) {
  std::time_t t = (std::time_t)seconds;
  std::tm* tm = utc ? std::gmtime(&t) : std::localtime(&t);
  if (!tm || tm->tm_year < 80) {
    date = DosDate(1980, 1, 1);
    time = 0;
    return;
  }
  if (tm->tm_year > 207) {
    date = DosDate(2107, 12, 31);
    time = DosTime(23, 59, 58);
    return;
  }
  date = DosDate(tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday);
  time = DosTime(tm->tm_hour, tm->tm_min, tm->tm_sec);
}

std::string FoldCase(const std::string& name) {
  std::vector<uint16_t> units(name.size() * 2 + 2);
  int n = PlatformFoldName(name.c_str(), units.data(), (int)units.size());
  std::string folded;
  for (int i = 0; i < n; i++) AppendUtf8(units[i], folded);
  return folded;
}

bool ScanInputs(const std::vector<std::string>& inputs, const ScanOptions& options,
                std::vector<SourceEntry>& entries, std::string& error) {
  entries.clear();
  Walk walk{options, entries, error, {}, {}};
  // A skip path that is not there (the package not yet written) matches
  // nothing: the files are compared only with those that are.
  for (const fs::path& skip : options.skip) {
    std::error_code failed;
    if (fs::exists(skip, failed)) walk.presentSkips.push_back(skip);
  }
  for (const std::string& input : inputs) {
    fs::path path = fs::u8path(input);
    std::error_code failed;
    bool folder = fs::is_directory(fs::status(path, failed));
    std::string name = folder ? "" : fs::u8path(input).filename().u8string();
    if (!folder && name.empty()) return Fail(error, "cannot open " + input + ": No such file or directory");
    if (!Visit(walk, path, name, true)) return false;
  }
  std::sort(entries.begin(), entries.end(),
            [](const SourceEntry& a, const SourceEntry& b) { return a.name < b.name; });
  std::map<std::string, std::string> byFolded;
  for (const SourceEntry& entry : entries) {
    std::string bare = entry.folder ? entry.name.substr(0, entry.name.size() - 1) : entry.name;
    auto placed = byFolded.emplace(FoldCase(bare), entry.name);
    if (placed.second) continue;
    if (placed.first->second == entry.name) return Fail(error, entry.name + " comes from two inputs");
    return Fail(error, placed.first->second + " and " + entry.name +
                           " differ only in case, and would be one file on Windows");
  }
  return true;
}
