// The entries of a package, from its central directory or from the scan of
// its volumes, by the engine's own readers.
#include "package_entries.h"

#include <cstdio>

#include "frontend/services.h"
#include "input/archive_reads.h"
#include "package/run_state.h"
#include "package/zip_format.h"
#include "platform/platform.h"

namespace {

// Reads the name of length bytes at offset of the open volume; false when
// it cannot be read whole.
bool ReadName(int64_t offset, int length, std::string& name) {
  name.assign((size_t)length, '\0');
  return offset >= 0 && offset <= INT32_MAX &&
         (length == 0 || ReadAt(run.archiveFile, (i32)offset, &name[0], length) == length);
}

// Some archivers (bsdtar) mark folders only by the trailing '/'; an entry
// marked as a folder that holds data is a file, as the engine takes it.
void SettleFolder(PackageEntry& entry, bool folderBit) {
  bool folder = (!entry.name.empty() && entry.name.back() == '/') || (folderBit && entry.size == 0);
  entry.attributes = folder ? entry.attributes | kFolderAttribute : entry.attributes & ~kFolderAttribute;
}

}  // namespace

std::vector<PackageEntry> DirectoryEntries() {
  std::vector<PackageEntry> entries;
  int64_t at = (u32)run.directoryOffset;
  for (i32 i = 0; i < run.entryCount; i++) {
    u8 central[kCentralHeaderSize];
    PackageEntry entry;
    int nameLength = 0;
    bool read = at <= INT32_MAX && ReadAt(run.archiveFile, (i32)at, central, kCentralHeaderSize) == kCentralHeaderSize;
    if (read) nameLength = ReadLe16(central + kCentralNameLength);
    if (!read || !ReadName(at + kCentralHeaderSize, nameLength, entry.name)) {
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
    bool read = ReadAt(run.archiveFile, at, local, kLocalHeaderSize) == kLocalHeaderSize;
    if (read) nameLength = ReadLe16(local + kLocalNameLength);
    if (!read || !ReadName((int64_t)at + kLocalHeaderSize, nameLength, entry.name)) break;
    // The packer completes every local header of a set: CRC-32 and sizes
    // are there even where a data descriptor follows the data, and the
    // flags' high byte holds the DOS attributes.
    const u16 flags = ReadLe16(local + kLocalFlags);
    entry.size = ReadLe32(local + kLocalUncompressedSize);
    entry.compressedSize = ReadLe32(local + kLocalCompressedSize);
    entry.method = ReadLe16(local + kLocalMethod);
    entry.dosDate = ReadLe16(local + kLocalDate);
    entry.dosTime = ReadLe16(local + kLocalTime);
    entry.attributes = local[kLocalAttributes];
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
