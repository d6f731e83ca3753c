// The check of a ZIP archive's entries against what the stub extracts: the
// same name checks as the stub's, on the names it would write.
#include "zip_check.h"

#include <algorithm>

#include "extract/entry_header.h"
#include "extract/entry_names.h"
#include "extract/name_form.h"
#include "frontend/entry_words.h"
#include "frontend/services.h"
#include "package/zip_format.h"
#include "package_entries.h"
#include "zip_archive.h"

namespace {

// ZIP64 records: the end record (signature PK 6 6, which does not follow
// the n, n+1 pattern) and its fields, and the extra block of an entry.
const uint32_t kZip64EndSignature = 0x06064B50;
const int kZip64EndRecordFixedSize = 56;
const int kZip64EndEntryCount = 32;        // u64 entries in the whole directory
const int kZip64EndDirectorySize = 40;     // u64
const int kZip64EndDirectoryOffset = 48;   // u64
const uint16_t kZip64ExtraTag = 0x0001;
// Format note: a Unix producer keeps the file's mode in the high 16 bits
// of the external attributes; S_IFLNK there is a symbolic link, whose data
// is the link's target.
const uint32_t kUnixTypeMask = 0170000;
const uint32_t kUnixSymbolicLink = 0120000;

struct MethodName {
  uint16_t method;
  const char* name;
};
const MethodName kMethodNames[] = {
    {1, "Shrink"}, {2, "Reduce"}, {3, "Reduce"}, {4, "Reduce"}, {5, "Reduce"}, {6, "Implode"},
    {9, "Deflate64"}, {10, "PKWARE Imploding"}, {12, "BZip2"}, {14, "LZMA"}, {93, "Zstandard"},
    {95, "XZ"}, {96, "JPEG"}, {97, "WavPack"}, {98, "PPMd"},
};

// Whether the extra field holds a block of tag.
bool HasExtraBlock(const uint8_t* extra, size_t length, uint16_t tag) {
  for (size_t at = 0; at + kExtraBlockHeaderSize <= length;
       at += kExtraBlockHeaderSize + ReadLe16(extra + at + 2))
    if (ReadLe16(extra + at) == tag) return true;
  return false;
}

// Why the stub would pass over the entry's name, or "": the engine's own
// name checks on the name as it writes it (its text, '\' separated, a
// folder's trailing separator dropped), taken as Windows takes it.
std::string UnsafeName(const ComposedName& composed, const std::string& text) {
  if (composed.form == kNameBadUtf8) return "a name that is not the UTF-8 it is marked as: the stub passes it over";
  std::string written = text;
  std::replace(written.begin(), written.end(), '/', '\\');
  if (composed.endsInSeparator) written.pop_back();
  if (!composed.bad && IsSafeEntryName(written.c_str(), !IsAscii((const u8*)written.data(), (int)written.size())))
    return "";
  return "unsafe name (outside the destination, a device, or no name): the stub passes it over";
}

// The reason the stub cannot extract the entry whose central record is at
// central (its name, extra field and comment inside bytes), or "", and the
// entry's name as it is written.
std::string ReasonFor(const uint8_t* central, std::string& name) {
  EntryHeader header;
  ReadCentralHeader(central, &header);
  const uint8_t* raw = central + kCentralHeaderSize;
  const uint8_t* extra = raw + header.nameLength;
  ComposedName composed;
  name = NameText(header, std::string((const char*)raw, (size_t)header.nameLength),
                  std::string((const char*)extra, (size_t)header.extraLength), &composed);
  // A folder has no data to decode, whatever its method says.
  SettleEntry(&header, composed.endsInSeparator);
  const int unreadable = EntryUnreadable(header);
  if (unreadable == kEntryStrongEncryption) return kStrongEncryptionNotSupported;
  if (unreadable == kEntryMethodNotSupported) return MethodNotSupported(header.method);
  const int fields[3] = {kCentralCompressedSize, kCentralUncompressedSize, kCentralLocalHeaderOffset};
  for (int field : fields)
    if (ReadLe32(central + field) == kZip64Marker32) return "ZIP64 sizes or offset (0xFFFFFFFF)";
  if (HasExtraBlock(extra, (size_t)header.extraLength, kZip64ExtraTag)) return "ZIP64 extra field";
  std::string unsafe = UnsafeName(composed, name);
  if (!unsafe.empty()) return unsafe;
  const uint32_t mode = header.attributes >> 16;
  if (header.host == kHostUnix && (mode & kUnixTypeMask) == kUnixSymbolicLink)
    return "a symbolic link (the stub would write a file holding its target's name)";
  return "";
}

}  // namespace

std::string MethodNotSupported(uint16_t method) {
  std::string text = "method " + std::to_string(method) + " not supported";
  for (const MethodName& m : kMethodNames)
    if (m.method == method) return text + ": " + m.name;
  return text;
}

std::vector<Unextractable> FindUnextractable(const std::vector<uint8_t>& bytes) {
  std::vector<Unextractable> found;
  const uint8_t* p = bytes.data();
  const size_t size = bytes.size();
  // The end record as the packer takes it.
  size_t end;
  if (!FindEndRecord(p, size, end)) return found;

  // Where the directory lies: by the ZIP64 end record when a locator
  // stands before the end record, else by the end record; its stored
  // offset may count from a preamble, so the directory is placed by its
  // size in front of the record that follows it.
  uint64_t count = ReadLe16(p + end + kEndEntryCount);
  uint64_t directorySize = ReadLe32(p + end + kEndDirectorySize);
  size_t directoryEnd = end;
  const bool locator = end >= (size_t)kZip64LocatorSize && ReadLe32(p + end - kZip64LocatorSize) == ZipSignature(kZip64LocatorKind);
  const size_t record64 = end - kZip64LocatorSize - kZip64EndRecordFixedSize;
  if (locator && end >= (size_t)(kZip64LocatorSize + kZip64EndRecordFixedSize) &&
      ReadLe32(p + record64) == kZip64EndSignature) {
    auto le64 = [&](size_t at) { return (uint64_t)ReadLe32(p + at) | (uint64_t)ReadLe32(p + at + 4) << 32; };
    count = le64(record64 + kZip64EndEntryCount);
    directorySize = le64(record64 + kZip64EndDirectorySize);
    directoryEnd = record64;
  }
  if (locator || count == kZip64Marker16 || ReadLe32(p + end + kEndDirectoryOffset) == kZip64Marker32)
    found.push_back({"", "a ZIP64 archive (ZIP64 end of central directory records)"});
  if (directorySize > directoryEnd) return found;

  size_t at = directoryEnd - (size_t)directorySize;
  for (uint64_t i = 0; i < count; i++) {
    if (at + kCentralHeaderSize > directoryEnd || ReadLe32(p + at) != ZipSignature(kCentralKind)) break;
    const uint8_t* central = p + at;
    const size_t next = at + CentralRecordSize(central);
    if (next > directoryEnd) break;
    std::string name;
    std::string reason = ReasonFor(central, name);
    if (!reason.empty()) found.push_back({name, reason});
    at = next;
  }
  return found;
}
