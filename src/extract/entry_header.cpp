// The entry description: the two header readers, the folder decision, the
// readability rule and the name as it is written.
#include "extract/entry_header.h"

#include <string.h>

#include "crypt/crypt.h"
#include "crypt/winzip_aes.h"
#include "extract/name_form.h"
#include "frontend/services.h"
#include "package/zip_format.h"
#include "platform/platform.h"

namespace {

// Where the fields both headers hold lie in each.
struct Layout {
  u8 flags, method, time, date, crc, compressedSize, uncompressedSize, nameLength, extraLength;
};
const Layout kCentralLayout = {kCentralFlags, kCentralMethod, kCentralTime, kCentralDate, kCentralCrc,
                               kCentralCompressedSize, kCentralUncompressedSize, kCentralNameLength,
                               kCentralExtraLength};
const Layout kLocalLayout = {kLocalFlags, kLocalMethod, kLocalTime, kLocalDate, kLocalCrc,
                             kLocalCompressedSize, kLocalUncompressedSize, kLocalNameLength, kLocalExtraLength};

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
  header->flags &= 0x00FF | kFlagUtf8Name;
  header->host = kHostDos;
  header->attributes = local[kLocalAttributes] & ~kUtf8NameAttribute;
}

void SettleEntry(EntryHeader* header, int endsInSeparator, const u8* extra) {
  int folderBit = (header->attributes & kAttributeFolder) != 0;
  header->folder = endsInSeparator || (folderBit && header->compressedSize == 0);
  header->attributes &= ~kAttributeFolder;
  if (header->folder) header->attributes |= kAttributeFolder;
  header->encrypted = (header->flags & kFlagEncrypted) && !header->folder ? kCipherZip : kCipherNone;
  header->aesStrength = 0;
  header->aesVersion = 0;
  AesField aes;
  if (header->encrypted && header->method == kMethodAes && !(header->flags & kFlagStrongEncryption) &&
      ReadAesField(extra, header->extraLength, &aes)) {
    header->encrypted = kCipherAes;
    header->method = aes.method;
    header->aesStrength = aes.strength;
    header->aesVersion = aes.version;
  }
}

int EncryptionHeaderSize(const EntryHeader& header) {
  if (header.encrypted == kCipherAes) return AesSaltLength(header.aesStrength) + kAesVerifierSize;
  return header.encrypted ? kEncryptionHeaderSize : 0;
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
  composed->bad = length == 0 || memchr(text, 0, (size_t)length) != 0 || form == kNameBadUtf8;
  // A Unix name may hold '\' as a character, which Windows would take for
  // a separator: the name would land on another path.
  if ((header.host == kHostUnix || header.host == kHostMacOs) && memchr(text, '\\', (size_t)length))
    composed->bad = 1;
  // A legacy name becomes UTF-8 first (a byte may take three), so that it
  // goes behind the folder of its encoding. On POSIX a legacy name kept as
  // its bytes is no UTF-8: it stays in the ANSI form, read as Windows-1252.
  // No path holds more than kPathSize - 1 bytes of a name: a longer one is
  // converted as far as that, and is too long.
  char converted[kPathSize * 3];
  int cut = 0;
  if (form == kNameLegacy && !composed->bad) {
    int taken = length < kPathSize ? length : kPathSize - 1;
    cut = taken < length;
    memcpy(converted, text, (size_t)taken);
    converted[taken] = 0;
    PlatformOemToUtf8(converted, (int)sizeof converted, header.host);
    text = (const u8*)converted;
    length = (int)strlen(converted);
  }
  composed->utf8 = !IsAscii(text, length) && (form != kNameLegacy || IsValidUtf8(text, length));
  int fits = room[composed->utf8] - 1;
  composed->tooLong = cut || length > fits;
  int copied = length < fits ? length : fits;
  memcpy(out, text, (size_t)copied);
  out[copied] = 0;
  // The name as a path ends at its first NUL byte (a bad name, passed over).
  int end = (int)strlen(out);
  composed->endsInSeparator = end > 0 && (out[end - 1] == '/' || out[end - 1] == '\\');
  if (composed->endsInSeparator) {
    copied = end - 1;
    out[copied] = 0;
  }
  composed->length = copied;
}
