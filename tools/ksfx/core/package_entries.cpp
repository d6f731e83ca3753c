// The entries of a package, from its central directory or from the scan of
// its volumes, by the engine's own readers.
#include "package_entries.h"

#include <cstdio>
#include <cstring>

#include "ansi.h"
#include "extract/name_form.h"
#include "frontend/services.h"
#include "input/archive_reads.h"
#include "package/run_state.h"
#include "package/signed_part.h"
#include "package/zip_format.h"
#include "platform/platform.h"

namespace {

// Reads length bytes at offset of the open volume (a name, an extra
// field); false when they cannot be read whole.
bool ReadBytes(int64_t offset, int length, std::string& bytes) {
  bytes.assign((size_t)length, '\0');
  return offset >= 0 && offset <= INT32_MAX &&
         (length == 0 || ReadPart((i32)offset, &bytes[0], length) == length);
}

// Reads the name of nameLength bytes at offset and the extra field of
// extraLength bytes behind it, and gives the entry its name as text;
// false when either cannot be read whole.
bool ReadName(int64_t offset, int nameLength, int extraLength, uint16_t flags, uint8_t madeByHost,
              PackageEntry& entry) {
  std::string raw, extra;
  if (!ReadBytes(offset, nameLength, raw) || !ReadBytes(offset + nameLength, extraLength, extra)) return false;
  entry.name = NameText(flags, madeByHost, raw, extra);
  return true;
}

// text as valid UTF-8: U+FFFD in place of each byte that does not begin a
// whole, valid sequence.
std::string ValidUtf8(const std::string& text) {
  const u8* bytes = (const u8*)text.data();
  const int length = (int)text.size();
  std::string out;
  for (int i = 0; i < length;) {
    u8 c = bytes[i];
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (n <= length - i && IsValidUtf8(bytes + i, n)) {
      out.append(text, (size_t)i, (size_t)n);
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      i++;
    }
  }
  return out;
}

// Some archivers (bsdtar) mark folders only by the trailing '/'; an entry
// marked as a folder that holds data is a file, as the engine takes it.
void SettleFolder(PackageEntry& entry, bool folderBit) {
  bool folder = (!entry.name.empty() && entry.name.back() == '/') || (folderBit && entry.size == 0);
  entry.attributes = folder ? entry.attributes | kFolderAttribute : entry.attributes & ~kFolderAttribute;
}

}  // namespace

std::string NameText(uint16_t flags, uint8_t madeByHost, const std::string& raw, const std::string& extra) {
  const u8* utf8;
  int utf8Length;
  int form = EntryNameForm(flags, madeByHost, (const u8*)raw.data(), (int)raw.size(), (const u8*)extra.data(),
                           (int)extra.size(), &utf8, &utf8Length);
  if (form != kNameLegacy) return ValidUtf8(std::string((const char*)utf8, (size_t)utf8Length));
  // The platform's conversion in place; a byte of the name may become up
  // to three of UTF-8, or U+FFFD.
  std::string converted(raw.size() * 4 + 1, '\0');
  std::memcpy(&converted[0], raw.data(), raw.size());
  PlatformOemToUtf8(&converted[0], (int)converted.size(), madeByHost);
  return ValidUtf8(converted.c_str());
}

std::vector<PackageEntry> DirectoryEntries() {
  std::vector<PackageEntry> entries;
  int64_t at = (u32)run.directoryOffset;
  for (i32 i = 0; i < run.entryCount; i++) {
    u8 central[kCentralHeaderSize];
    PackageEntry entry;
    int nameLength = 0;
    bool read = at <= INT32_MAX && ReadPart((i32)at, central, kCentralHeaderSize) == kCentralHeaderSize;
    if (read) nameLength = ReadLe16(central + kCentralNameLength);
    if (!read || !ReadName(at + kCentralHeaderSize, nameLength, ReadLe16(central + kCentralExtraLength),
                           ReadLe16(central + kCentralFlags), central[kCentralVersionMadeBy + 1], entry)) {
      run.archiveDamaged = kDamageDirectory;
      break;
    }
    entry.size = ReadLe32(central + kCentralUncompressedSize);
    entry.compressedSize = ReadLe32(central + kCentralCompressedSize);
    entry.method = ReadLe16(central + kCentralMethod);
    entry.dosDate = ReadLe16(central + kCentralDate);
    entry.dosTime = ReadLe16(central + kCentralTime);
    entry.attributes = central[kCentralExternalAttributes];
    entry.encrypted = (ReadLe16(central + kCentralFlags) & kFlagEncrypted) != 0;
    SettleFolder(entry, (entry.attributes & kFolderAttribute) != 0);
    entries.push_back(entry);
    at += kCentralHeaderSize + nameLength + ReadLe16(central + kCentralExtraLength) +
          ReadLe16(central + kCentralCommentLength);
  }
  return entries;
}

std::vector<PackageEntry> ScannedEntries() {
  std::vector<PackageEntry> entries;
  run.listedEntries = -1;
  for (;;) {
    PumpMessages();   // Ctrl-C on a terminal
    if (run.abortFlag) return entries;
    FindNextLocalHeader();
    if (run.readPos == 0) break;
    u8 local[kLocalHeaderSize];
    PackageEntry entry;
    const i32 at = run.readPos;
    int nameLength = 0;
    bool read = ReadPart(at, local, kLocalHeaderSize) == kLocalHeaderSize;
    // The packer completes every local header of a set: CRC-32 and sizes
    // are there even where a data descriptor follows the data, and the
    // flags' high byte holds the DOS attributes and the UTF-8 mark. As in
    // the engine's scan, an unmarked name is a DOS name.
    const u16 flags = read ? ReadLe16(local + kLocalFlags) : 0;
    if (read) nameLength = ReadLe16(local + kLocalNameLength);
    if (!read || !ReadName((int64_t)at + kLocalHeaderSize, nameLength, ReadLe16(local + kLocalExtraLength),
                           flags & kFlagUtf8Name, kHostDos, entry))
      break;
    entry.size = ReadLe32(local + kLocalUncompressedSize);
    entry.compressedSize = ReadLe32(local + kLocalCompressedSize);
    entry.method = ReadLe16(local + kLocalMethod);
    entry.dosDate = ReadLe16(local + kLocalDate);
    entry.dosTime = ReadLe16(local + kLocalTime);
    entry.attributes = local[kLocalAttributes] & ~kUtf8NameAttribute;
    entry.encrypted = (flags & kFlagEncrypted) != 0;
    entry.volume = run.volumeNumber;
    SettleFolder(entry, (flags & kFlagFolder) != 0);
    entries.push_back(entry);
    // The next header lies behind the data, in a later volume when the data
    // runs on there.
    int64_t dataStart = (int64_t)at + kLocalHeaderSize + nameLength + ReadLe16(local + kLocalExtraLength);
    SetScanPosition(dataStart + entry.compressedSize);
    if (run.readPos == 0) break;   // the chain ended inside the entry's data
  }
  if (!run.abortFlag && (i32)entries.size() != run.listedEntries) run.archiveDamaged = kDamageVolumes;
  return entries;
}

std::string AttributeLetters(uint32_t attributes) {
  const char letters[] = "RHSDA";
  const uint32_t bits[] = {0x01, 0x02, 0x04, kFolderAttribute, 0x20};
  std::string text;
  for (int i = 0; i < 5; i++) text += attributes & bits[i] ? letters[i] : '-';
  return text;
}

std::string DosDateText(uint16_t date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", 1980 + (date >> 9), (date >> 5) & 15, date & 31);
  return text;
}

std::string DosTimeText(uint16_t time) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", time >> 11, (time >> 5) & 63, (time & 31) * 2);
  return text;
}
