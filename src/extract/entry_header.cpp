// The entry description: the two header readers, the folder decision, the
// readability rule and the name as it is written.
#include "extract/entry_header.h"

#include <string.h>

#include "extract/name_form.h"
#include "frontend/services.h"
#include "package/zip_format.h"
#include "platform/platform.h"

void ReadCentralHeader(const u8* record, EntryHeader* header) {
  header->flags = ReadLe16(record + kCentralFlags);
  header->method = ReadLe16(record + kCentralMethod);
  header->dosTime = ReadLe16(record + kCentralTime);
  header->dosDate = ReadLe16(record + kCentralDate);
  header->crc = ReadLe32(record + kCentralCrc);
  header->compressedSize = ReadLe32(record + kCentralCompressedSize);
  header->uncompressedSize = ReadLe32(record + kCentralUncompressedSize);
  header->host = record[kCentralVersionMadeBy + 1];
  header->attributes = ReadLe32(record + kCentralExternalAttributes);
  header->nameLength = ReadLe16(record + kCentralNameLength);
  header->extraLength = ReadLe16(record + kCentralExtraLength);
  header->commentLength = ReadLe16(record + kCentralCommentLength);
  header->folder = 0;
  header->encrypted = 0;
}

void ReadLocalHeader(const u8* local, EntryHeader* header) {
  u16 flags = ReadLe16(local + kLocalFlags);
  header->flags = flags & (0x00FF | kFlagUtf8Name);
  header->method = ReadLe16(local + kLocalMethod);
  header->dosTime = ReadLe16(local + kLocalTime);
  header->dosDate = ReadLe16(local + kLocalDate);
  header->crc = ReadLe32(local + kLocalCrc);
  header->compressedSize = ReadLe32(local + kLocalCompressedSize);
  header->uncompressedSize = ReadLe32(local + kLocalUncompressedSize);
  header->host = kHostDos;
  header->attributes = local[kLocalAttributes] & ~kUtf8NameAttribute;
  header->nameLength = ReadLe16(local + kLocalNameLength);
  header->extraLength = ReadLe16(local + kLocalExtraLength);
  header->commentLength = 0;
  header->folder = 0;
  header->encrypted = 0;
}

void SettleEntry(EntryHeader* header, int endsInSeparator) {
  int folderBit = (header->attributes & kFolderAttribute) != 0;
  header->folder = endsInSeparator || (folderBit && header->compressedSize == 0);
  header->attributes &= ~kFolderAttribute;
  if (header->folder) header->attributes |= kFolderAttribute;
  header->encrypted = (header->flags & kFlagEncrypted) && !header->folder;
}

int EntryUnreadable(const EntryHeader& header) {
  if (header.folder) return 0;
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
  composed->utf8 = form != kNameLegacy && !IsAscii(text, length);
  composed->bad = length == 0 || memchr(text, 0, (size_t)length) != 0 || form == kNameBadUtf8;
  int fits = room[composed->utf8] - 1;
  composed->tooLong = length > fits;
  int copied = length < fits ? length : fits;
  memcpy(out, text, (size_t)copied);
  out[copied] = 0;
  if (form == kNameLegacy) {
    if (!PlatformOemToAnsi(out, fits + 1, header.host)) composed->tooLong = 1;
    copied = (int)strlen(out);
  }
  for (int i = 0; i < copied; i++)
    if (out[i] == '/') out[i] = '\\';
  // The name as a path ends at its first NUL byte (a bad name, passed over).
  int end = (int)strlen(out);
  composed->endsInSeparator = end > 0 && out[end - 1] == '\\';
  if (composed->endsInSeparator) {
    copied = end - 1;
    out[copied] = 0;
  }
  composed->length = copied;
}
