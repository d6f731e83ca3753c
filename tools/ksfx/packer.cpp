// The packer: stub + settings block + archive, every stored offset made
// absolute in the package file.
#include "packer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ansi.h"
#include "os.h"
#include "package/zip_format.h"
#include "platform/platform.h"
#include "zip_archive.h"

namespace {

struct SettingString {
  const char* what;
  const std::string* text;
  size_t room;                   // characters, NUL excluded
};

// Each file is written beside its final name under this suffix first.
const char kPartialSuffix[] = ".ksfx-partial";

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// One volume's share of the archive bytes, and its continuation size.
struct VolumeRange {
  size_t begin, end;
  uint32_t continuationSize;
};

// Gives every local header the CRC-32 and sizes a streaming producer left
// zero, from the central directory, so that a header read on its own tells
// all. In a multi-volume package the flags' high byte carries the entry's
// DOS attributes instead (a name ending in '/' adds the folder attribute),
// as the scan reads them.
void CompleteLocalHeaders(const ZipArchive& archive, std::vector<uint8_t>& zip, bool multiVolume) {
  for (const CentralRecord& record : archive.entries) {
    uint8_t* local = &zip[record.localOffset];
    const int fields[3] = {kLocalCrc, kLocalCompressedSize, kLocalUncompressedSize};
    const uint32_t values[3] = {record.crc32, record.compressedSize, record.uncompressedSize};
    for (int i = 0; i < 3; i++)
      if (ReadLe32(local + fields[i]) == 0) WriteLe32(local + fields[i], values[i]);
    if (!multiVolume) continue;
    uint8_t attributes = archive.bytes[record.at + kCentralExternalAttributes];
    if (!record.name.empty() && record.name.back() == '/') attributes |= kFolderAttribute;
    local[kLocalAttributes] = attributes;
  }
}

// Cuts the archive bytes into volumes of at most volumeSize bytes each
// (prefixes included). A local header with its name, extra field and
// encryption header never straddles two volumes: a volume ends early
// instead. A volume into which an entry's data runs carries that entry's
// data length (behind the encryption header) as its continuation size.
// ReadZipArchive has checked that every local header, with its name, extra
// field and data, ends before the central directory.
bool SplitIntoVolumes(const ZipArchive& archive, size_t zipSize, uint64_t dataStart,
                      uint64_t volumeSize, std::vector<VolumeRange>& ranges, std::string& error) {
  if (volumeSize <= dataStart || volumeSize <= (uint64_t)kVolumeDataStart) {
    error = "--volume-size " + std::to_string(volumeSize) + " leaves no room for archive data (at least " +
            std::to_string(std::max<uint64_t>(dataStart, kVolumeDataStart) + 1) + " bytes)";
    return false;
  }
  struct Span {
    size_t header, headerEnd, dataEnd;
  };
  std::vector<Span> spans;
  for (const CentralRecord& record : archive.entries) {
    const uint8_t* local = &archive.bytes[archive.preamble + record.localOffset];
    size_t headerEnd = record.localOffset + kLocalHeaderSize + ReadLe16(local + kLocalNameLength) +
                       ReadLe16(local + kLocalExtraLength);
    size_t dataEnd = headerEnd + record.compressedSize;
    if (ReadLe16(local + kLocalFlags) & kFlagEncrypted) headerEnd += kEncryptionHeaderSize;
    spans.push_back({record.localOffset, headerEnd, std::max(dataEnd, headerEnd)});
  }
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.header < b.header; });

  ranges.assign(1, {0, 0, 0});
  auto room = [&] {
    uint64_t capacity = volumeSize - (ranges.size() == 1 ? dataStart : (uint64_t)kVolumeDataStart);
    return (size_t)(capacity - (ranges.back().end - ranges.back().begin));
  };
  auto newVolume = [&] { ranges.push_back({ranges.back().end, ranges.back().end, 0}); };
  auto place = [&](size_t end, bool whole) {
    if (whole && end - ranges.back().end > room()) {
      newVolume();
      if (end - ranges.back().end > room()) return false;
    }
    while (ranges.back().end < end) {
      if (room() == 0) newVolume();
      ranges.back().end += std::min(room(), end - ranges.back().end);
    }
    return true;
  };
  for (const Span& span : spans) {
    if (span.header < ranges.back().end) continue;   // overlapping entries: take the first
    place(span.header, false);
    if (!place(span.headerEnd, true)) {
      error = "--volume-size " + std::to_string(volumeSize) + " cannot hold a local header of " +
              std::to_string(span.headerEnd - span.header) + " bytes in one volume";
      return false;
    }
  }
  place(zipSize, false);
  for (VolumeRange& range : ranges)
    for (const Span& span : spans)
      if (span.headerEnd < range.begin && range.begin < span.dataEnd)
        range.continuationSize = (uint32_t)(span.dataEnd - span.headerEnd);
  return true;
}

// Whether a and b name one existing file, however each is spelt and
// through symbolic and hard links. (std::filesystem compares device and
// inode numbers, or on Windows, where stat() leaves st_ino 0, the volume
// and file index of both open files.)
bool SameFile(const std::string& a, const std::string& b) {
  try {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
  } catch (const std::exception&) {
    return false;  // a name the system cannot convert names no file
  }
}

// False with a one-line reason when one of names, or the file written
// beside it first, is the archive or the stub the package is made from:
// writing it would destroy the package's own input.
bool SparesInputs(const std::vector<std::string>& names, const std::string& archive, const std::string& stub,
                  std::string& error) {
  for (const std::string& name : names)
    for (const std::string& written : {name, name + kPartialSuffix}) {
      std::string input = SameFile(written, archive) ? "the archive being packed, " + archive
                          : SameFile(written, stub)  ? "the stub " + stub
                                                     : "";
      if (input.empty()) continue;
      error = written + " would replace " + input;
      return false;
    }
  return true;
}

// Writes the files under names (the package, then its volume files): each
// beside its final name first, then all renamed, so that a failure leaves
// none of them.
bool WriteVolumes(const std::vector<std::string>& names, const std::vector<std::vector<uint8_t>>& files,
                  std::string& error) {
  auto removeTemporaries = [&](size_t count) {
    for (size_t i = 0; i < count; i++) std::remove((names[i] + kPartialSuffix).c_str());
  };
  for (size_t i = 0; i < files.size(); i++) {
    std::ofstream file(names[i] + kPartialSuffix, std::ios::binary | std::ios::trunc);
    file.write((const char*)files[i].data(), (std::streamsize)files[i].size());
    file.close();
    if (!file) {
      error = "cannot write " + names[i] + ": " + std::strerror(errno);
      removeTemporaries(i + 1);
      return false;
    }
  }
  for (size_t i = 0; i < files.size(); i++) {
    std::string reason;
    if (!RenameReplacing(names[i] + kPartialSuffix, names[i], reason)) {
      removeTemporaries(files.size());
      error = "cannot write " + names[i] + ": " + reason;
      return false;
    }
    chmod(names[i].c_str(), i == 0 ? 0755 : 0644);
  }
  return true;
}

}  // namespace

bool ParseVolumeSize(const std::string& text, uint64_t& size) {
  size_t digits = 0;
  while (digits < text.size() && std::isdigit((unsigned char)text[digits])) digits++;
  if (digits == 0 || digits > 12) return false;
  std::string unit = text.substr(digits);
  uint64_t factor = unit.empty() ? 1 : unit == "k" || unit == "K" ? 1024
                                     : unit == "M" || unit == "m" ? 1024 * 1024 : 0;
  if (factor == 0) return false;
  size = std::stoull(text.substr(0, digits)) * factor;
  return size > 0;
}

std::string VolumeFileName(const std::string& out, unsigned number) {
  size_t slash = out.find_last_of("/\\");
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = out.rfind('.');
  // NAME-N.EXT keeps the last four characters when the extension has at
  // least three; otherwise "-N" goes right before the last four.
  bool longExtension = dot != std::string::npos && dot >= nameStart && out.size() - dot >= 4;
  size_t at = longExtension ? dot : out.size() - std::min<size_t>(4, out.size() - nameStart);
  return out.substr(0, at) + "-" + std::to_string(number) + out.substr(at);
}

std::string DefaultStubPath() {
  char self[kPathSize];
  PlatformModulePath(self);
  std::string folder(self);
  size_t slash = folder.find_last_of("/\\");
  folder = slash == std::string::npos ? "." : folder.substr(0, slash);
  for (const char* candidate : {"/ksfx-stub.exe", "/../win32/ksfx-stub.exe"})
    if (FileExists(folder + candidate)) return folder + candidate;
  return "";
}

bool Pack(const PackOptions& options, std::string& error) {
  // The settings block: both flags, then the four strings in ANSI.
  const SettingString strings[] = {
      {"--folder", &options.folder, kDefaultFolderRoom - 1},
      {"--launch", &options.launch, kLaunchCommandRoom - 1},
      {"--caption", &options.caption, kCaptionRoom - 1},
      {"--description", &options.description, kDescriptionRoom - 1},
  };
  std::vector<uint8_t> settings(kSettingsStrings - kSettingsOffset, 0);
  settings[kSettingsConfirmOverwrite] = options.confirmOverwrite ? 1 : 0;
  for (const SettingString& s : strings) {
    std::string ansi;
    if (!Utf8ToAnsi(*s.text, ansi, error)) {
      error = std::string(s.what) + ": " + error;
      return false;
    }
    if (ansi.find('\0') != std::string::npos) {
      error = std::string(s.what) + " holds a NUL character";
      return false;
    }
    if (ansi.size() > s.room) {
      error = std::string(s.what) + " is " + std::to_string(ansi.size()) +
              " characters long; it has room for " + std::to_string(s.room);
      return false;
    }
    settings.insert(settings.end(), ansi.begin(), ansi.end());
    settings.push_back(0);
  }

  std::string stubPath = options.stub.empty() ? DefaultStubPath() : options.stub;
  std::vector<uint8_t> stub;
  if (stubPath.empty()) {
    error = "no stub found beside ksfx; build it (make build) or name one with --stub";
    return false;
  }
  if (!ReadWholeFile(stubPath, "the stub " + stubPath, stub, error)) return false;
  if (stub.size() != (size_t)kStubSize) {
    error = "the stub " + stubPath + " is " + std::to_string(stub.size()) +
            " bytes; a stub is exactly " + std::to_string(kStubSize);
    return false;
  }

  ZipArchive archive;
  if (!ReadZipArchive(options.archive, archive, error)) return false;

  // The archive proper (from where its offsets count) follows the settings,
  // so every stored offset moves by the data start.
  const bool multiVolume = options.volumeSize != 0;
  settings[kSettingsMultiVolume] = multiVolume ? 1 : 0;
  const uint64_t dataStart = (uint64_t)kStubSize + settings.size();
  std::vector<uint8_t> zip(archive.bytes.begin() + (long)archive.preamble, archive.bytes.end());
  if (dataStart + zip.size() > (uint64_t)INT32_MAX) {
    error = "the package would be larger than 2 GiB, which the stub cannot read";
    return false;
  }
  CompleteLocalHeaders(archive, zip, multiVolume);
  for (const CentralRecord& record : archive.entries)
    WriteLe32(&zip[record.at - archive.preamble + kCentralLocalHeaderOffset],
              (uint32_t)(record.localOffset + dataStart));
  size_t end = archive.endRecord - archive.preamble;
  WriteLe32(&zip[end + kEndDirectoryOffset], ReadLe32(&zip[end + kEndDirectoryOffset]) + (uint32_t)dataStart);

  std::vector<VolumeRange> ranges = {{0, zip.size(), 0}};
  if (multiVolume && !SplitIntoVolumes(archive, zip.size(), dataStart, options.volumeSize, ranges, error))
    return false;
  std::vector<std::string> names;
  for (size_t i = 0; i < ranges.size(); i++)
    names.push_back(i == 0 ? options.out : VolumeFileName(options.out, (unsigned)i + 1));
  if (!SparesInputs(names, options.archive, stubPath, error)) return false;

  // Volume 1 is the stub with its tag, the settings and the first range;
  // each further volume a prefix with its tag, its continuation size and
  // its range.
  std::vector<std::vector<uint8_t>> files;
  for (size_t i = 0; i < ranges.size(); i++) {
    std::vector<uint8_t> file;
    if (i == 0) {
      file = stub;
      file.insert(file.end(), settings.begin(), settings.end());
    } else {
      file.assign(kVolumeDataStart, 0);
      WriteLe32(&file[kContinuationSizeOffset], ranges[i].continuationSize);
    }
    WriteLe16(&file[kVolumeTagNumber], (uint16_t)(i + 1));
    file[kVolumeTagMore] = i + 1 < ranges.size() ? 1 : 0;
    file.insert(file.end(), zip.begin() + (long)ranges[i].begin, zip.begin() + (long)ranges[i].end);
    files.push_back(std::move(file));
  }
  return WriteVolumes(names, files, error);
}
