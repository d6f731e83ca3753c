// The ZIP writer of ksfx pack.
//
// Format note: a header's version needed is 1.0 for stored entries and
// folders, 2.0 for deflated or encrypted ones, 4.5 for one with a ZIP64
// field; "version made by" is 2.0 (4.5 with a ZIP64 field) on DOS (host 0), so that readers take the low byte of the external
// attributes as DOS attributes and an unmarked (ASCII) name as it is.
// A name that is not ASCII is marked as UTF-8 and also carries a Unicode
// Path field (0x7075) with the same bytes, in both headers: some unzip
// builds read the name of a DOS entry in the OEM code page whatever its
// mark, but take the field's name when there is one. Readers that honour
// the mark never look at the field.
// AES entries need 5.1 and carry the AES field in both headers; they are
// written as AE-2, whose CRC-32 is zero (the authentication code checks
// the data, and a CRC-32 of a small file would tell of its contents).
#include "zip_writer.h"

#include "crypt/crc32.h"
#include "extract/name_form.h"
#include "package/zip_format.h"

namespace {

const uint16_t kVersion10 = 10, kVersion20 = 20, kVersion45 = 45, kVersion51 = 51;
const uint16_t kAe2 = 2;

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back((uint8_t)v);
  out.push_back((uint8_t)(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, (uint16_t)v);
  Put16(out, (uint16_t)(v >> 16));
}

void Put64(std::vector<uint8_t>& out, uint64_t v) {
  Put32(out, (uint32_t)v);
  Put32(out, (uint32_t)(v >> 32));
}

void PutBytes(std::vector<uint8_t>& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

bool IsAsciiName(const ZipEntry& entry) {
  return IsAscii((const uint8_t*)entry.name.data(), (int)entry.name.size()) != 0;
}

// A value as its 32-bit field holds it: the marker when it needs the ZIP64
// field.
uint32_t Field32(uint64_t value) { return value >= kZip64Marker32 ? kZip64Marker32 : (uint32_t)value; }

// Whether a local header carries both sizes in a ZIP64 field (the format
// has both there, or neither).
bool LargeEntry(const ZipEntry& entry) {
  return entry.uncompressedSize >= kZip64Marker32 || entry.data.size() >= kZip64Marker32;
}

// The extra field of a header: a ZIP64 field of the values (uncompressed
// size, compressed size, local header offset, as many as given) that do
// not fit their 32-bit fields, all of them with allValues; then a Unicode
// Path block for a name that is not ASCII, and the AES field of an AES
// entry. Empty for most entries.
std::vector<uint8_t> ExtraField(const ZipEntry& entry, const uint64_t* values, int count, bool allValues) {
  std::vector<uint8_t> extra, body;
  for (int i = 0; i < count; i++)
    if (allValues || values[i] >= kZip64Marker32) Put64(body, values[i]);
  if (!body.empty()) {
    Put16(extra, kZip64ExtraTag);
    Put16(extra, (uint16_t)body.size());
    extra.insert(extra.end(), body.begin(), body.end());
  }
  if (!IsAsciiName(entry)) {
    const uint8_t* name = (const uint8_t*)entry.name.data();
    Put16(extra, kUnicodePathTag);
    Put16(extra, (uint16_t)(kUnicodePathName + entry.name.size()));
    extra.push_back(kUnicodePathVersion);
    Put32(extra, ~AdvanceCrc(0xFFFFFFFFu, name, (int)entry.name.size()));   // of the header's name
    PutBytes(extra, entry.name);
  }
  if (entry.aesStrength) {
    Put16(extra, kAesFieldTag);
    Put16(extra, kAesFieldSize);
    Put16(extra, kAe2);
    PutBytes(extra, "AE");
    extra.push_back(entry.aesStrength);
    Put16(extra, entry.method);
  }
  return extra;
}

// The fields local and central headers share, from "version needed" to
// the extra field's length; with zip64 the version is 4.5 (AES: 5.1), and with
// bothSizes (a local header's ZIP64 field) both sizes are marked.
void PutCommonFields(std::vector<uint8_t>& out, const ZipEntry& entry, bool zip64, bool bothSizes,
                     size_t extraLength) {
  bool ascii = IsAsciiName(entry);
  bool aes = entry.aesStrength != 0;
  Put16(out, aes ? kVersion51 : zip64 ? kVersion45 : entry.method == kMethodDeflated || entry.encrypted ? kVersion20
                                                                                                      : kVersion10);
  Put16(out, (uint16_t)((entry.encrypted || aes ? kFlagEncrypted : 0) | (ascii ? 0 : kFlagUtf8Name)));
  Put16(out, aes ? kMethodAes : entry.method);
  Put16(out, entry.dosTime);
  Put16(out, entry.dosDate);
  Put32(out, aes ? 0 : entry.crc32);
  Put32(out, bothSizes ? kZip64Marker32 : Field32(entry.data.size()));
  Put32(out, bothSizes ? kZip64Marker32 : Field32(entry.uncompressedSize));
  Put16(out, (uint16_t)entry.name.size());
  Put16(out, (uint16_t)extraLength);
}

}  // namespace

std::vector<uint8_t> WriteZip(const std::vector<ZipEntry>& entries) {
  std::vector<uint8_t> out;
  std::vector<uint64_t> offsets;
  for (const ZipEntry& entry : entries) {
    offsets.push_back(out.size());
    const bool large = LargeEntry(entry);
    const uint64_t sizes[2] = {entry.uncompressedSize, entry.data.size()};
    std::vector<uint8_t> extra = ExtraField(entry, sizes, large ? 2 : 0, true);
    Put32(out, ZipSignature(kLocalKind));
    PutCommonFields(out, entry, large, large, extra.size());
    PutBytes(out, entry.name);
    out.insert(out.end(), extra.begin(), extra.end());
    out.insert(out.end(), entry.data.begin(), entry.data.end());
  }
  const uint64_t directoryStart = out.size();
  for (size_t i = 0; i < entries.size(); i++) {
    const ZipEntry& entry = entries[i];
    const uint64_t values[3] = {entry.uncompressedSize, entry.data.size(), offsets[i]};
    const bool zip64 = values[0] >= kZip64Marker32 || values[1] >= kZip64Marker32 || values[2] >= kZip64Marker32;
    std::vector<uint8_t> extra = ExtraField(entry, values, 3, false);
    Put32(out, ZipSignature(kCentralKind));
    Put16(out, (uint16_t)(kHostDos << 8 | (zip64 ? kVersion45 : kVersion20)));
    PutCommonFields(out, entry, zip64, false, extra.size());
    Put16(out, 0);   // comment length
    Put16(out, 0);   // disk number
    Put16(out, 0);   // internal attributes
    Put32(out, entry.attributes);
    Put32(out, Field32(offsets[i]));
    PutBytes(out, entry.name);
    out.insert(out.end(), extra.begin(), extra.end());
  }
  const uint64_t directorySize = out.size() - directoryStart;
  const uint64_t count = entries.size();
  // Format note: as Info-ZIP's zip does, the ZIP64 end record and its
  // locator are written only when a value does not fit the end record:
  // more than 65,535 entries, or a directory size or offset past 32 bits.
  if (count > kZip64Marker16 || directorySize >= kZip64Marker32 || directoryStart >= kZip64Marker32) {
    const uint64_t record = out.size();
    Put32(out, Zip64EndSignature());
    Put64(out, kZip64EndRecordSize - 12);   // the bytes behind this field
    Put16(out, (uint16_t)(kHostDos << 8 | kVersion45));
    Put16(out, kVersion45);
    Put32(out, 0);   // this disk
    Put32(out, 0);   // the directory's disk
    Put64(out, count);
    Put64(out, count);
    Put64(out, directorySize);
    Put64(out, directoryStart);
    Put32(out, ZipSignature(kZip64LocatorKind));
    Put32(out, 0);   // the disk of the ZIP64 end record
    Put64(out, record);
    Put32(out, 1);   // disks in all
  }
  const uint16_t count16 = count > kZip64Marker16 ? kZip64Marker16 : (uint16_t)count;
  Put32(out, ZipSignature(kEndKind));
  Put16(out, 0);   // this disk
  Put16(out, 0);   // the directory's disk
  Put16(out, count16);
  Put16(out, count16);
  Put32(out, Field32(directorySize));
  Put32(out, Field32(directoryStart));
  Put16(out, 0);   // comment length
  return out;
}
