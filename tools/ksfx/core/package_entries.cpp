// The entries of a package, from its central directory or from the scan of
// its volumes, by the engine's own readers.
#include "package_entries.h"

#include <cstdio>
#include <cstring>

#include "ansi.h"
#include "common/dos_time.h"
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

// Reads the entry's name at offset and its extra field behind it, gives
// the entry its name as text, settles the header (a folder or a file) and
// takes the entry's fields from it; false when the name or the extra field
// cannot be read whole.
bool ReadEntry(int64_t offset, EntryHeader& header, PackageEntry& entry) {
  std::string raw, extra;
  if (!ReadBytes(offset, header.nameLength, raw) || !ReadBytes(offset + header.nameLength, header.extraLength, extra))
    return false;
  ComposedName composed;
  entry.name = NameText(header, raw, extra, &composed);
  SettleEntry(&header, composed.endsInSeparator);
  entry.size = header.uncompressedSize;
  entry.compressedSize = header.compressedSize;
  entry.method = header.method;
  entry.dosDate = header.dosDate;
  entry.dosTime = header.dosTime;
  entry.attributes = header.attributes & 0xFF;
  entry.encrypted = header.encrypted != 0;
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

}  // namespace

std::string NameText(const EntryHeader& header, const std::string& raw, const std::string& extra,
                     ComposedName* composed) {
  // Room for any name: a byte of a legacy one may become up to three of
  // UTF-8, or U+FFFD.
  const int size = (int)(raw.size() + extra.size()) * 4 + 16;
  const int room[2] = {size, size};
  std::string written((size_t)size, '\0');
  ComposedName made;
  ComposeEntryName(header, (const u8*)raw.data(), (int)raw.size(), (const u8*)extra.data(), &written[0], room, &made);
  written.resize((size_t)made.length);
  if (composed) *composed = made;
  std::string text = ValidUtf8(made.form == kNameLegacy ? FileNameToUtf8(written) : written);
  for (char& c : text)
    if (c == '\\') c = '/';
  return made.endsInSeparator ? text + "/" : text;
}

std::vector<PackageEntry> DirectoryEntries() {
  std::vector<PackageEntry> entries;
  int64_t at = (u32)run.directoryOffset;
  for (i32 i = 0; i < run.entryCount; i++) {
    u8 central[kCentralHeaderSize];
    EntryHeader header;
    PackageEntry entry;
    bool read = at <= INT32_MAX && ReadPart((i32)at, central, kCentralHeaderSize) == kCentralHeaderSize;
    if (read) ReadCentralHeader(central, &header);
    if (!read || !ReadEntry(at + kCentralHeaderSize, header, entry)) {
      run.archiveDamaged = kDamageDirectory;
      break;
    }
    entries.push_back(entry);
    at += CentralRecordSize(central);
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
    EntryHeader header;
    PackageEntry entry;
    const i32 at = run.readPos;
    bool read = ReadPart(at, local, kLocalHeaderSize) == kLocalHeaderSize;
    if (read) ReadLocalHeader(local, &header);
    if (!read || !ReadEntry((int64_t)at + kLocalHeaderSize, header, entry)) break;
    entry.volume = run.volumeNumber;
    entries.push_back(entry);
    // The next header lies behind the data, in a later volume when the data
    // runs on there.
    SetScanPosition((int64_t)at + LocalDataStart(local) + entry.compressedSize);
    if (run.readPos == 0) break;   // the chain ended inside the entry's data
  }
  if (!run.abortFlag && (i32)entries.size() != run.listedEntries) run.archiveDamaged = kDamageVolumes;
  return entries;
}

std::string AttributeLetters(uint32_t attributes) {
  const char letters[] = "RHSDA";
  const uint32_t bits[] = {kAttributeReadOnly, kAttributeHidden, kAttributeSystem, kAttributeFolder,
                           kAttributeArchive};
  std::string text;
  for (int i = 0; i < 5; i++) text += attributes & bits[i] ? letters[i] : '-';
  return text;
}

std::string DosDateText(uint16_t date) {
  char text[16];
  DosStamp stamp = ReadDosStamp(date, 0);
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", stamp.year, stamp.month, stamp.day);
  return text;
}

std::string DosTimeText(uint16_t time) {
  char text[16];
  DosStamp stamp = ReadDosStamp(0, time);
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", stamp.hour, stamp.minute, stamp.second);
  return text;
}
