// The entry description: the two header readers, the folder decision, the
// readability rule and the name as it is written.
#include "extract/entry_header.h"

#include <string.h>

#include "extract/name_form.h"
#include "frontend/services.h"
#include "package/zip_format.h"
#include "platform/platform.h"

namespace {

// Where the fields both headers hold lie in each.
struct Layout {
  // Byte offsets from the header's start; one byte each is enough, as the fixed part of either
  // header is under 256 bytes long.
  u8 flags, method, time, date, crc, compressedSize, uncompressedSize, nameLength, extraLength;
};
const Layout kCentralLayout = {kCentralFlags, kCentralMethod, kCentralTime, kCentralDate, kCentralCrc,
                               kCentralCompressedSize, kCentralUncompressedSize, kCentralNameLength,
                               kCentralExtraLength};
const Layout kLocalLayout = {kLocalFlags, kLocalMethod, kLocalTime, kLocalDate, kLocalCrc,
                             kLocalCompressedSize, kLocalUncompressedSize, kLocalNameLength, kLocalExtraLength};

// Leaves host, attributes, folder and encrypted unset: the two callers fill the first two,
// SettleEntry the others.
void ReadFields(const u8* bytes, const Layout& at, EntryHeader* header) {
  header->flags = ReadLe16(bytes + at.flags);
  header->method = ReadLe16(bytes + at.method);
  header->dosTime = ReadLe16(bytes + at.time);
  header->dosDate = ReadLe16(bytes + at.date);
  header->crc = ReadLe32(bytes + at.crc);
  header->compressedSize = ReadLe32(bytes + at.compressedSize);
  header->uncompressedSize = ReadLe32(bytes + at.uncompressedSize);
  header->nameLength = ReadLe16(bytes + at.nameLength);
  header->extraLength = ReadLe16(bytes + at.extraLength);
}

}  // namespace

void ReadCentralHeader(const u8* record, EntryHeader* header) {
  ReadFields(record, kCentralLayout, header);
  header->host = record[kCentralVersionMadeBy + 1];
  header->attributes = ReadLe32(record + kCentralExternalAttributes);
}

void ReadLocalHeader(const u8* local, EntryHeader* header) {
  ReadFields(local, kLocalLayout, header);
  // With bit 11 as the mark, 0x2801 becomes 0x0801: the attribute bits of the high byte must not
  // pass for flags.
  header->flags &= 0x00FF | kFlagUtf8Name;
  header->host = kHostDos;
  // The UTF-8 mark shares this byte with the DOS attributes, so it is taken out of them.
  header->attributes = local[kLocalAttributes] & ~kUtf8NameAttribute;
}

void SettleEntry(EntryHeader* header, int endsInSeparator) {
  int folderBit = (header->attributes & kAttributeFolder) != 0;
  // With the folder bit set, 12 bytes of data make a file and 0 bytes a folder; a trailing
  // separator makes a folder whatever the size.
  header->folder = endsInSeparator || (folderBit && header->compressedSize == 0);
  // The bit is rebuilt from the decision, so that attributes and folder agree; the other bits
  // stay.
  header->attributes &= ~kAttributeFolder;
  if (header->folder) header->attributes |= kAttributeFolder;
  header->encrypted = (header->flags & kFlagEncrypted) && !header->folder;
}

// Relies on header.folder, so SettleEntry must have run.
int EntryUnreadable(const EntryHeader& header) {
  if (header.folder) return 0;
  // Tested before the method, or AES would be reported as an unsupported method.
  if ((header.flags & kFlagStrongEncryption) || header.method == kMethodAes) return kEntryStrongEncryption;
  if (header.method != kMethodStored && header.method != kMethodDeflated) return kEntryMethodNotSupported;
  return 0;
}

void ComposeEntryName(const EntryHeader& header, const u8* name, int nameLength, const u8* extra, char* out,
                      const int room[2], ComposedName* composed) {
  const u8* text;
  int length;
  int form = EntryNameForm(header.flags, header.host, name, nameLength, extra, header.extraLength, &text, &length);
  composed->form = form;
  // Pure ASCII reads the same in both encodings and counts as ANSI; the result also picks the
  // entry of room.
  composed->utf8 = form != kNameLegacy && !IsAscii(text, length);
  composed->bad = length == 0 || memchr(text, 0, (size_t)length) != 0 || form == kNameBadUtf8;
  // One byte is kept for the NUL: a room of 10 takes 9 bytes, and a 12-byte name is cut to 9 and
  // marked tooLong.
  int fits = room[composed->utf8] - 1;
  composed->tooLong = length > fits;
  int copied = length < fits ? length : fits;
  memcpy(out, text, (size_t)copied);
  out[copied] = 0;
  if (form == kNameLegacy) {
    // Converts in place, which may change the length, so it is measured again.
    if (!PlatformOemToAnsi(out, fits + 1, header.host)) composed->tooLong = 1;
    copied = (int)strlen(out);
  }
  // The name as a path ends at its first NUL byte (a bad name, passed over).
  int end = (int)strlen(out);
  composed->endsInSeparator = end > 0 && (out[end - 1] == '/' || out[end - 1] == '\\');
  // Only one separator goes: "a//" becomes "a/".
  if (composed->endsInSeparator) {
    copied = end - 1;
    out[copied] = 0;
  }
  // ReadName copies length + 1 bytes, so out[length] must be the NUL.
  composed->length = copied;
}
