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
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ansi.h"
#include "crypt/winzip_aes.h"
#include "extract/name_form.h"
#include "os.h"
#include "package/volume_names.h"
#include "package/zip_format.h"
#include "stub_path.h"
#include "zip_archive.h"
#include "zip_check.h"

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
  uint64_t begin, end;
  uint32_t continuationSize;
};

// Whether the central record says that its name's own bytes are UTF-8
// (valid or not): marked, or unmarked from Unix or macOS. A Unicode Path
// field's name is not the header's: the scan finds it in the local header's
// extra field, or takes the name as legacy.
bool NameBytesAreUtf8(const uint8_t* central) {
  const uint8_t* name = central + kCentralHeaderSize;
  int nameLength = ReadLe16(central + kCentralNameLength);
  const uint8_t* utf8;
  int utf8Length;
  int form = EntryNameForm(ReadLe16(central + kCentralFlags), central[kCentralVersionMadeBy + 1], name,
                           nameLength, name + nameLength, ReadLe16(central + kCentralExtraLength), &utf8,
                           &utf8Length);
  return form == kNameMarkedUtf8 || form == kNameUnmarkedUtf8 || (form == kNameBadUtf8 && utf8 == name);
}

// A local header whose sizes defer to its ZIP64 field (both marked, as the
// format has it) gets there the sizes a streaming producer left zero.
void CompleteLocalZip64Field(uint8_t* local, const CentralRecord& record) {
  if (ReadLe32(local + kLocalUncompressedSize) != kZip64Marker32 || ReadLe32(local + kLocalCompressedSize) != kZip64Marker32)
    return;
  uint8_t* extra = local + kLocalHeaderSize + ReadLe16(local + kLocalNameLength);
  uint8_t* block = (uint8_t*)FindExtraBlock(extra, ReadLe16(local + kLocalExtraLength), kZip64ExtraTag);
  if (!block || ReadLe16(block + 2) < 16) return;
  uint8_t* sizes = block + kExtraBlockHeaderSize;
  if (ReadLe64(sizes) == 0) WriteLe64(sizes, record.uncompressedSize);
  if (ReadLe64(sizes + 8) == 0) WriteLe64(sizes + 8, record.compressedSize);
}

// The record's local header as the package holds it: the CRC-32 and sizes
// a streaming producer left zero taken from the central directory, so
// that a header read on its own tells all. In a multi-volume package the
// flags' high byte carries the entry's DOS attributes instead (a name
// ending in '/' adds the folder attribute), as the scan reads them, with
// the UTF-8 mark in the volume label's bit.
std::vector<uint8_t> CompletedLocalHeader(const ZipArchive& archive, const CentralRecord& record, bool multiVolume) {
  std::vector<uint8_t> header = record.local;
  uint8_t* local = header.data();
  const int fields[3] = {kLocalCrc, kLocalCompressedSize, kLocalUncompressedSize};
  const uint64_t values[3] = {record.crc32, record.compressedSize, record.uncompressedSize};
  for (int i = 0; i < 3; i++)
    if (ReadLe32(local + fields[i]) == 0 && values[i] < kZip64Marker32) WriteLe32(local + fields[i], (uint32_t)values[i]);
  CompleteLocalZip64Field(local, record);
  if (!multiVolume) return header;
  const uint8_t* central = archive.At(record.at);
  uint8_t attributes = central[kCentralExternalAttributes];
  if (!record.name.empty() && record.name.back() == '/') attributes |= kAttributeFolder;
  local[kLocalAttributes] = (uint8_t)(attributes & ~kUtf8NameAttribute);
  if (NameBytesAreUtf8(central)) local[kLocalAttributes] |= kUtf8NameAttribute;
  return header;
}

// Cuts the archive bytes into volumes of at most volumeSize bytes each
// (prefixes included). A local header with its name, extra field and
// encryption header never straddles two volumes: a volume ends early
// instead. A volume into which an entry's data runs carries that entry's
// data length (behind the encryption header) as its continuation size.
// ReadZipArchive has checked that every local header, with its name, extra
// field and data, ends before the central directory.
bool SplitIntoVolumes(const ZipArchive& archive, uint64_t zipSize, uint64_t dataStart,
                      uint64_t volumeSize, std::vector<VolumeRange>& ranges, std::string& error) {
  if ((volumeSize & ~(uint64_t)7) <= dataStart || volumeSize <= (uint64_t)kVolumeDataStart) {
    error = "--volume-size " + std::to_string(volumeSize) + " leaves no room for archive data (at least " +
            std::to_string(std::max<uint64_t>((dataStart + 8) & ~(uint64_t)7, kVolumeDataStart + 1)) + " bytes)";
    return false;
  }
  struct Span {
    uint64_t header, headerEnd, dataEnd;
    const std::string* name;
  };
  std::vector<Span> spans;
  for (const CentralRecord& record : archive.entries) {
    const uint8_t* local = record.local.data();
    uint64_t headerEnd = record.localOffset + LocalDataStart(local);
    uint64_t dataEnd = headerEnd + record.compressedSize;
    // An AES entry's code follows its data, which a continuation size
    // would cut off: such entries go in single-file packages only. (One
    // without an AES field the engine knows, or of another method, is
    // unreadable anyway.)
    AesField aes;
    if (ReadLe16(local + kLocalMethod) == kMethodAes &&
        ReadAesField(local + kLocalHeaderSize + ReadLe16(local + kLocalNameLength), ReadLe16(local + kLocalExtraLength),
                     &aes) &&
        (aes.method == kMethodStored || aes.method == kMethodDeflated)) {
      error = "an AES-encrypted entry (" + record.name +
              ") cannot be split into volumes: make one package file, or encrypt with --encryption zipcrypto";
      return false;
    }
    if (ReadLe16(local + kLocalFlags) & kFlagEncrypted) headerEnd += kEncryptionHeaderSize;
    spans.push_back({record.localOffset, headerEnd, std::max(dataEnd, headerEnd), &record.name});
  }
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.header < b.header; });

  ranges.assign(1, {0, 0, 0});
  // A full first volume ends at a multiple of 8 bytes: a signature then
  // appends its certificate table with no padding in front, which would
  // otherwise be read as the start of the data running on into volume 2.
  auto room = [&] {
    uint64_t capacity = ranges.size() == 1 ? (volumeSize & ~(uint64_t)7) - dataStart : volumeSize - kVolumeDataStart;
    return capacity - (ranges.back().end - ranges.back().begin);
  };
  auto newVolume = [&] { ranges.push_back({ranges.back().end, ranges.back().end, 0}); };
  auto place = [&](uint64_t end, bool whole) {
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
  // Format note: a continuation volume holds its entry's data length in 32
  // bits, so that no entry of 4 GiB or more may run on into another volume.
  for (VolumeRange& range : ranges)
    for (const Span& span : spans)
      if (span.headerEnd < range.begin && range.begin < span.dataEnd) {
        if (span.dataEnd - span.headerEnd > 0xFFFFFFFFu) {
          error = *span.name + " is " + std::to_string(span.dataEnd - span.headerEnd) +
                  " bytes packed, too large to run on from one volume into the next (a volume holds its "
                  "entry's size in 32 bits): make one package file, or a --volume-size that holds it whole";
          return false;
        }
        range.continuationSize = (uint32_t)(span.dataEnd - span.headerEnd);
      }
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
// writing it would destroy the package's own input. The reason names the
// output as given, the temporary being no name of the user's.
bool SparesInputs(const std::vector<std::string>& names, const std::string& archive, const std::string& stub,
                  std::string& error) {
  for (const std::string& name : names)
    for (const std::string& written : {name, name + kPartialSuffix}) {
      std::string input = SameFile(written, archive) ? "the archive being packed, " + archive
                          : SameFile(written, stub)  ? "the stub " + stub
                                                     : "";
      if (input.empty()) continue;
      error = name + " would replace " + input;
      return false;
    }
  return true;
}

// Where the volume number goes in the path out (volume_names.h).
size_t VolumeNumberIn(const std::string& out) {
  size_t slash = out.find_last_of("/\\");
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = out.rfind('.');
  int nameDot = dot != std::string::npos && dot >= nameStart ? (int)(dot - nameStart) : -1;
  return nameStart + (size_t)VolumeNumberAt((int)(out.size() - nameStart), nameDot);
}

// Whether the two texts are equal but for the case of ASCII letters (as
// names are on Windows).
bool SameLetters(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
         });
}

// Whether the file at path begins as the packer's continuation volume
// number `number`.
bool HoldsVolumePrefix(const std::string& path, unsigned number) {
  unsigned stored = 0;
  return ReadVolumePrefix(path, stored) && stored == (number & 0xFFFF);
}

// The continuation volumes of an earlier pack under the name out that a set
// of count files leaves beyond its last: NAME-N.EXT for every N above count
// that holds the prefix of volume N. The archive and the stub are never
// among them.
std::vector<std::string> StaleVolumes(const std::string& out, size_t count, const std::string& archive,
                                      const std::string& stub) {
  size_t slash = out.find_last_of("/\\");
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t at = VolumeNumberIn(out);
  std::string head = out.substr(nameStart, at - nameStart) + "-", tail = out.substr(at);
  std::vector<unsigned> numbers;
  std::error_code failed;
  std::filesystem::directory_iterator it(nameStart ? out.substr(0, nameStart) : ".", failed), end;
  for (; !failed && it != end; it.increment(failed)) {
    std::string name;
    try {
      name = it->path().filename().u8string();
    } catch (const std::exception&) {
      continue;   // a name the system cannot convert is no volume of out
    }
    if (name.size() <= head.size() + tail.size() || !SameLetters(name.substr(0, head.size()), head) ||
        !SameLetters(name.substr(name.size() - tail.size()), tail))
      continue;
    std::string digits = name.substr(head.size(), name.size() - head.size() - tail.size());
    auto isDigit = [](char c) { return std::isdigit((unsigned char)c) != 0; };
    if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), isDigit)) continue;
    unsigned number = (unsigned)std::stoul(digits);
    if (number > count) numbers.push_back(number);
  }
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  std::vector<std::string> stale;
  for (unsigned number : numbers) {
    // Found by its name's letters; it is out's volume only if out's own
    // spelling of the name reaches it (on POSIX the case must match too).
    std::string path = VolumeFileName(out, number);
    if (FileExists(path) && HoldsVolumePrefix(path, number) && !SameFile(path, archive) && !SameFile(path, stub))
      stale.push_back(path);
  }
  return stale;
}

// The archive proper (from where its offsets count) as it lies in the
// package, behind dataStart bytes of stub and settings: the file's bytes
// from the preamble on, but for the local headers, completed, and the
// directory and end records, with every stored offset moved by dataStart.
struct Relocated {
  std::map<uint64_t, std::vector<uint8_t>> headers;   // by their offset in the archive
  uint64_t tailAt = 0;                                 // where the directory begins in the archive
  std::vector<uint8_t> tail;                           // the directory and the end records
  uint64_t size = 0;                                   // of the archive
};

// The longest local header: its fixed part, a name and an extra field.
const uint64_t kLongestLocalHeader = kLocalHeaderSize + 2 * 0xFFFF;

// Bytes [begin, end) of the relocated archive, read from the file in in
// (holding the archive from its preamble on), written to out a megabyte at
// a time. False, with the reason, when a read or write fails.
bool CopyRange(std::ifstream& in, const ZipArchive& archive, const Relocated& zip, uint64_t begin, uint64_t end,
               std::ofstream& out, const std::string& shownIn, const std::string& shownOut, std::string& error) {
  const uint64_t kChunk = 1u << 20;
  std::vector<uint8_t> chunk;
  for (uint64_t at = begin; at < end;) {
    const uint8_t* bytes;
    size_t count;
    if (at >= zip.tailAt) {
      bytes = zip.tail.data() + (at - zip.tailAt);
      count = (size_t)(end - at);
    } else {
      count = (size_t)std::min({kChunk, end - at, zip.tailAt - at});
      chunk.resize(count);
      errno = 0;
      in.clear();
      if (!in.seekg((std::streamoff)(archive.preamble + at)) || !in.read((char*)chunk.data(), (std::streamsize)count)) {
        error = "cannot read " + shownIn + ": " + (errno ? std::strerror(errno) : "it ended early");
        return false;
      }
      // Local headers that meet the chunk go over it.
      for (auto h = zip.headers.lower_bound(at > kLongestLocalHeader ? at - kLongestLocalHeader : 0);
           h != zip.headers.end() && h->first < at + count; ++h) {
        const uint64_t from = std::max(at, h->first), to = std::min(at + count, h->first + h->second.size());
        if (from < to) std::copy(h->second.begin() + (long)(from - h->first), h->second.begin() + (long)(to - h->first),
                                 chunk.begin() + (long)(from - at));
      }
      bytes = chunk.data();
    }
    errno = 0;
    if (!out.write((const char*)bytes, (std::streamsize)count)) {
      error = "cannot write " + shownOut + ": " + std::strerror(errno ? errno : EIO);
      return false;
    }
    at += count;
  }
  return true;
}

// What goes in front of the archive: the settings block and the stub (the
// one of options.stub, else the one FindStub finds), read and checked
// before the archive is.
struct PackageFront {
  std::vector<uint8_t> settings;
  std::string stubPath;
  std::vector<uint8_t> stub;
};

// The bytes in front of volume i's range: volume 1's stub with its tag and
// the settings; each further volume's prefix with its tag and its
// continuation size.
std::vector<uint8_t> VolumeFront(const PackageFront& front, const std::vector<VolumeRange>& ranges, size_t i) {
  std::vector<uint8_t> file;
  if (i == 0) {
    file = front.stub;
    file.insert(file.end(), front.settings.begin(), front.settings.end());
  } else {
    file.assign(kVolumeDataStart, 0);
    WriteLe32(&file[kContinuationSizeOffset], ranges[i].continuationSize);
  }
  WriteLe16(&file[kVolumeTagNumber], (uint16_t)(i + 1));
  file[kVolumeTagMore] = i + 1 < ranges.size() ? 1 : 0;
  return file;
}

// Writes the files under names (the package, then its volume files): each
// beside its final name first, its front then its range of the archive
// copied from in; then the stale volumes of an earlier pack go, so that the
// set never mixes two packs; then all are renamed. A failure leaves none of
// the new files. The bytes written go to *written.
bool WriteVolumes(const std::vector<std::string>& names, const PackageFront& front,
                  const std::vector<VolumeRange>& ranges, std::ifstream& in, const ZipArchive& archive,
                  const Relocated& zip, const std::string& shownIn, const std::vector<std::string>& stale,
                  uint64_t* written, std::string& error) {
  auto removeTemporaries = [&](size_t count) {
    for (size_t i = 0; i < count; i++) std::remove((names[i] + kPartialSuffix).c_str());
  };
  for (size_t i = 0; i < names.size(); i++) {
    std::vector<uint8_t> head = VolumeFront(front, ranges, i);
    errno = 0;
    std::ofstream file(names[i] + kPartialSuffix, std::ios::binary | std::ios::trunc);
    file.write((const char*)head.data(), (std::streamsize)head.size());
    bool copied = file && CopyRange(in, archive, zip, ranges[i].begin, ranges[i].end, file, shownIn, names[i], error);
    if (copied) file.close();
    if (copied && !file) error = "cannot write " + names[i] + ": " + std::strerror(errno ? errno : EIO);
    if (!copied && error.empty()) error = "cannot write " + names[i] + ": " + std::strerror(errno ? errno : EIO);
    if (!copied || !file) {
      file.close();
      removeTemporaries(i + 1);
      return false;
    }
    *written += head.size() + (ranges[i].end - ranges[i].begin);
  }
  for (const std::string& path : stale) {
    if (std::remove(path.c_str()) != 0 && FileExists(path)) {
      std::string reason = std::strerror(errno);
      removeTemporaries(names.size());
      error = "cannot remove " + path + ", a volume of an earlier pack of " + names[0] +
              " that the new set would leave behind (" + reason + "); nothing written";
      return false;
    }
  }
  for (size_t i = 0; i < names.size(); i++) {
    std::string reason;
    if (!RenameReplacing(names[i] + kPartialSuffix, names[i], reason)) {
      removeTemporaries(names.size());
      error = "cannot write " + names[i] + ": " + reason;
      return false;
    }
    chmod(names[i].c_str(), i == 0 ? 0755 : 0644);
  }
  return true;
}

// Whether the archive may be packed as far as its entries go: false, with
// a line for each entry the stub cannot extract in error, unless forced
// (the lines then go to *warnings). An archive ReadZipArchive could not
// take (readable false; ZIP64) cannot be forced: its lines come before
// ReadZipArchive's reason.
bool AcceptEntries(const PackOptions& options, const std::vector<uint8_t>& bytes, bool readable,
                   std::string& error, std::vector<std::string>* warnings) {
  std::vector<Unextractable> found = FindUnextractable(bytes);
  if (found.empty()) return true;
  // The stub reads a package of volumes by its local headers, which do not
  // say that an entry is a link: it would write one as a file, unreported.
  if (options.volumeSize)
    for (const Unextractable& u : found)
      if (u.link) {
        error = u.name + ": a symbolic link cannot go into a package of volumes, which cannot mark it as one "
                         "(the stub would write a file holding its target's name without a word); nothing written "
                         "(not even with --force)";
        return false;
      }
  std::string lines;
  for (const Unextractable& u : found) {
    std::string line = (u.name.empty() ? options.archive : u.name) + ": " + u.reason;
    if (options.force && readable && warnings) warnings->push_back(line);
    lines += line + "\n";
  }
  if (options.force && readable) return true;
  error = lines + (readable ? options.archive + ": the stub cannot extract " + std::to_string(found.size()) +
                                  (found.size() == 1 ? " entry" : " entries") +
                                  " of it; nothing written (--force packs it all the same)"
                            : error + (options.force ? " (not even with --force)" : ""));
  return false;
}

// The options record that ends the launch string, empty when the package
// has no options (package/zip_format.h).
std::string OptionsRecord(const PackOptions& options) {
  std::string record;
  if (options.temp) record += kOptionTemp;
  if (options.admin) record += kOptionAdmin;
  return record.empty() ? record : kOptionsTag + record;
}

// The settings block: both flags (the multi-volume one set by the caller),
// then the four strings in ANSI, the launch string ending in the options
// record. False with a one-line reason when one of them has no ANSI form,
// holds a NUL (the launch command: or the record's tag) or is too long for
// its room.
bool MakeSettingsBlock(const PackOptions& options, std::vector<uint8_t>& settings, std::string& error) {
  const std::string record = OptionsRecord(options);
  const SettingString strings[] = {
      {"--folder", &options.folder, kDefaultFolderRoom - 1},
      {"--launch", &options.launch, kLaunchCommandRoom - 1 - record.size()},
      {"--caption", &options.caption, kCaptionRoom - 1},
      {"--description", &options.description, kDescriptionRoom - 1},
  };
  settings.assign(kSettingsStrings - kSettingsOffset, 0);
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
    if (s.text == &options.launch && ansi.find(kOptionsTag) != std::string::npos) {
      error = "--launch holds the control character U+0001";
      return false;
    }
    if (ansi.size() > s.room) {
      error = std::string(s.what) + " is " + std::to_string(ansi.size()) +
              " characters long; it has room for " + std::to_string(s.room);
      return false;
    }
    settings.insert(settings.end(), ansi.begin(), ansi.end());
    if (s.text == &options.launch) settings.insert(settings.end(), record.begin(), record.end());
    settings.push_back(0);
  }
  return true;
}

bool MakeFront(const PackOptions& options, PackageFront& front, std::string& error) {
  if (!MakeSettingsBlock(options, front.settings, error)) return false;
  front.stubPath = options.stub;
  if (front.stubPath.empty() && !FindStub(front.stubPath, error)) return false;
  if (!ReadWholeFile(front.stubPath, "the stub " + front.stubPath, front.stub, error)) return false;
  if (front.stub.size() != (size_t)kStubSize) {
    error = "the stub " + front.stubPath + " is " + std::to_string(front.stub.size()) +
            " bytes; a stub is exactly " + std::to_string(kStubSize);
    return false;
  }
  return true;
}

// The relocated archive: every local header completed, every stored
// offset moved by dataStart. False, with the reason, when an offset would
// pass 4 GiB where the record holds 32 bits.
bool RelocateArchive(const ZipArchive& archive, uint64_t dataStart, bool multiVolume, Relocated& zip,
                     std::string& error) {
  const uint64_t preamble = archive.preamble;
  zip.size = archive.size - preamble;
  zip.tailAt = archive.directoryStart - preamble;
  zip.tail.assign(archive.At(archive.directoryStart), archive.bytes.data() + archive.bytes.size());
  for (const CentralRecord& record : archive.entries)
    if (!zip.headers.count(record.localOffset))
      zip.headers[record.localOffset] = CompletedLocalHeader(archive, record, multiVolume);
  auto tail = [&](uint64_t at) { return &zip.tail[(size_t)(at - archive.directoryStart)]; };
  // An offset moved past 4 GiB needs the ZIP64 field its record does not
  // have.
  auto move32 = [&](uint64_t at, uint64_t value) {
    if (value + dataStart >= kZip64Marker32) {
      error = "the package's offsets would pass 4 GiB in a record without a ZIP64 field for them";
      return false;
    }
    WriteLe32(tail(at), (uint32_t)(value + dataStart));
    return true;
  };
  for (const CentralRecord& record : archive.entries) {
    if (record.zip64LocalOffset)
      WriteLe64(tail(record.zip64LocalOffset), record.localOffset + dataStart);
    else if (!move32(record.at + kCentralLocalHeaderOffset, record.localOffset))
      return false;
  }
  const uint64_t end = archive.endRecord;
  if (archive.zip64EndRecord) {
    const uint64_t at64 = archive.zip64EndRecord;
    uint8_t* offset = tail(at64 + kZip64EndDirectoryOffset);
    WriteLe64(offset, ReadLe64(offset) + dataStart);
    WriteLe64(tail(end - kZip64LocatorSize + kLocatorRecordOffset), at64 - preamble + dataStart);
  }
  if (!archive.directoryOffsetMarked && !move32(end + kEndDirectoryOffset, ReadLe32(archive.At(end + kEndDirectoryOffset))))
    return false;
  return true;
}

// Pack, once the front is made and the archive read (readable: whether
// ReadZipArchive took it) from path.
bool PackArchive(const PackOptions& options, PackageFront& front, const std::string& path, const ZipArchive& archive,
                 bool readable, std::string& error, PackReport* report) {
  if (!AcceptEntries(options, archive.bytes, readable, error, report ? &report->warnings : nullptr)) return false;
  if (!readable) return false;
  const bool multiVolume = options.volumeSize != 0;
  front.settings[kSettingsMultiVolume] = multiVolume ? 1 : 0;
  const uint64_t dataStart = (uint64_t)kStubSize + front.settings.size();
  Relocated zip;
  if (!RelocateArchive(archive, dataStart, multiVolume, zip, error)) return false;
  std::vector<VolumeRange> ranges = {{0, zip.size, 0}};
  if (multiVolume && !SplitIntoVolumes(archive, zip.size, dataStart, options.volumeSize, ranges, error))
    return false;
  std::vector<std::string> names;
  for (size_t i = 0; i < ranges.size(); i++)
    names.push_back(i == 0 ? options.out : VolumeFileName(options.out, (unsigned)i + 1));
  if (!SparesInputs(names, options.archive, front.stubPath, error)) return false;
  std::vector<std::string> stale = StaleVolumes(options.out, names.size(), options.archive, front.stubPath);
  std::ifstream in(path, std::ios::binary);
  uint64_t written = 0;
  if (!WriteVolumes(names, front, ranges, in, archive, zip, path, stale, &written, error)) return false;
  if (report) {
    report->removed = stale;
    for (const CentralRecord& record : archive.entries) {
      report->names.push_back(record.name);
      report->entriesSize += record.uncompressedSize;
    }
    report->packageSize = written;
    report->volumes = names.size();
  }
  return true;
}

}  // namespace

bool ReadVolumePrefix(const std::string& path, unsigned& number) {
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> prefix(kVolumePrefixSize);
  if (!file.read((char*)prefix.data(), (std::streamsize)prefix.size())) return false;
  if (prefix[kVolumeTagMore] > 1) return false;
  for (size_t i = 0; i < prefix.size(); i++)
    if ((i < (size_t)kVolumeTagNumber || i > (size_t)kVolumeTagMore) && prefix[i] != 0) return false;
  number = ReadLe16(&prefix[kVolumeTagNumber]);
  return true;
}

std::string FirstVolumeName(const std::string& volume, unsigned number) {
  const std::string mark = "-" + std::to_string(number);
  for (size_t at = volume.rfind(mark); at != std::string::npos; at = at ? volume.rfind(mark, at - 1) : std::string::npos) {
    std::string first = volume.substr(0, at) + volume.substr(at + mark.size());
    if (VolumeFileName(first, number) == volume) return first;
  }
  return "";
}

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
  size_t at = VolumeNumberIn(out);
  return out.substr(0, at) + "-" + std::to_string(number) + out.substr(at);
}

std::vector<std::string> EarlierVolumes(const std::string& out) { return StaleVolumes(out, 1, "", ""); }

bool Pack(const PackOptions& options, std::string& error, PackReport* report) {
  return Pack(options, options.archive, error, report);
}

bool Pack(const PackOptions& options, const std::string& path, std::string& error, PackReport* report) {
  PackageFront front;
  if (!MakeFront(options, front, error)) return false;
  ZipArchive archive;
  bool readable = ReadZipArchive(path, options.archive, archive, error);
  return PackArchive(options, front, path, archive, readable, error, report);
}
