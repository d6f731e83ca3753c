// The check of a ZIP archive's entries against what the stub extracts: the
// same name checks as the stub's, on the names it would write.
#include "zip_check.h"

#include <algorithm>

#include "extract/entry_header.h"
#include "extract/entry_names.h"
#include "extract/name_form.h"
#include "extract/written_files.h"
#include "frontend/entry_words.h"
#include "frontend/services.h"
#include "package/zip_format.h"
#include "package_entries.h"
#include "zip_archive.h"

namespace {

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
  return "unsafe name (outside the destination, a device, no name, or one Windows changes or refuses): the stub "
         "passes it over";
}

// The reason the stub cannot extract the entry whose central record is at
// central (its name, extra field and comment inside bytes), or "", the
// entry's name as it is written, and whether it is a folder.
std::string ReasonFor(const uint8_t* central, std::string& name, bool& folder) {
  EntryHeader header;
  ReadCentralHeader(central, &header);
  const uint8_t* raw = central + kCentralHeaderSize;
  const uint8_t* extra = raw + header.nameLength;
  ComposedName composed;
  name = NameText(header, std::string((const char*)raw, (size_t)header.nameLength),
                  std::string((const char*)extra, (size_t)header.extraLength), &composed);
  // A folder has no data to decode, whatever its method says; an AES
  // entry's method is the one its AES field names.
  SettleEntry(&header, composed.endsInSeparator, extra);
  folder = header.folder != 0;
  const int unreadable = EntryUnreadable(header);
  if (unreadable == kEntryStrongEncryption) return kStrongEncryptionNotSupported;
  if (unreadable == kEntryMethodNotSupported) return MethodNotSupported(header.method);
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
  const size_t record64 = end - kZip64LocatorSize - kZip64EndRecordSize;
  if (locator && end >= (size_t)(kZip64LocatorSize + kZip64EndRecordSize) &&
      ReadLe32(p + record64) == Zip64EndSignature()) {
    count = ReadLe64(p + record64 + kZip64EndEntryCount);
    directorySize = ReadLe64(p + record64 + kZip64EndDirectorySize);
    directoryEnd = record64;
  }
  if (directorySize > directoryEnd) return found;

  size_t at = directoryEnd - (size_t)directorySize;
  for (uint64_t i = 0; i < count; i++) {
    if (at + kCentralHeaderSize > directoryEnd || ReadLe32(p + at) != ZipSignature(kCentralKind)) break;
    const uint8_t* central = p + at;
    const size_t next = at + CentralRecordSize(central);
    if (next > directoryEnd) break;
    std::string name;
    bool folder;
    std::string reason = ReasonFor(central, name, folder);
    // A file whose name Windows takes for an earlier file's, by the
    // engine's own rule: the stub passes it over.
    std::string written = name;
    std::replace(written.begin(), written.end(), '/', '\\');
    if (reason.empty() && !folder) {
      if (IsWrittenThisRun(written.c_str()))
        reason = "Windows takes its name for an earlier entry's (another case, or the same name): the stub "
                 "passes it over";
      else
        NoteWritten(written.c_str(), 0);
    }
    if (!reason.empty()) found.push_back({name, reason});
    at = next;
  }
  ForgetWrittenFiles();
  return found;
}
