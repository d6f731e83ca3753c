// The ZIP writer of ksfx pack.
//
// Format note: a header's version needed is 1.0 for stored entries and
// folders, 2.0 for deflated or encrypted ones; "version made by" is 2.0
// on DOS (host 0), so that readers take the low byte of the external
// attributes as DOS attributes and an unmarked (ASCII) name as it is.
// A name that is not ASCII is marked as UTF-8 and also carries a Unicode
// Path field (0x7075) with the same bytes, in both headers: some unzip
// builds read the name of a DOS entry in the OEM code page whatever its
// mark, but take the field's name when there is one. Readers that honour
// the mark never look at the field.
#include "zip_writer.h"

#include "crypt/crc32.h"
#include "extract/name_form.h"
#include "package/zip_format.h"

namespace {

const uint16_t kVersion10 = 10, kVersion20 = 20;

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back((uint8_t)v);
  out.push_back((uint8_t)(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, (uint16_t)v);
  Put16(out, (uint16_t)(v >> 16));
}

void PutBytes(std::vector<uint8_t>& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

bool IsAsciiName(const ZipEntry& entry) {
  return IsAscii((const uint8_t*)entry.name.data(), (int)entry.name.size()) != 0;
}

// The extra field of both headers: a Unicode Path block for a name that is
// not ASCII, nothing otherwise.
std::vector<uint8_t> ExtraField(const ZipEntry& entry) {
  std::vector<uint8_t> extra;
  if (IsAsciiName(entry)) return extra;
  const uint8_t* name = (const uint8_t*)entry.name.data();
  Put16(extra, kUnicodePathTag);
  Put16(extra, (uint16_t)(kUnicodePathName + entry.name.size()));
  extra.push_back(kUnicodePathVersion);
  Put32(extra, ~AdvanceCrc(0xFFFFFFFFu, name, (int)entry.name.size()));   // of the header's name
  PutBytes(extra, entry.name);
  return extra;
}

// The fields local and central headers share, from "version needed" to
// the extra field's length.
void PutCommonFields(std::vector<uint8_t>& out, const ZipEntry& entry, size_t extraLength) {
  bool ascii = IsAsciiName(entry);
  Put16(out, entry.method == kMethodDeflated || entry.encrypted ? kVersion20 : kVersion10);
  Put16(out, (uint16_t)((entry.encrypted ? kFlagEncrypted : 0) | (ascii ? 0 : kFlagUtf8Name)));
  Put16(out, entry.method);
  Put16(out, entry.dosTime);
  Put16(out, entry.dosDate);
  Put32(out, entry.crc32);
  Put32(out, (uint32_t)entry.data.size());
  Put32(out, entry.uncompressedSize);
  Put16(out, (uint16_t)entry.name.size());
  Put16(out, (uint16_t)extraLength);
}

}  // namespace

std::vector<uint8_t> WriteZip(const std::vector<ZipEntry>& entries) {
  std::vector<uint8_t> out;
  std::vector<uint32_t> offsets;
  for (const ZipEntry& entry : entries) {
    offsets.push_back((uint32_t)out.size());
    std::vector<uint8_t> extra = ExtraField(entry);
    Put32(out, ZipSignature(kLocalKind));
    PutCommonFields(out, entry, extra.size());
    PutBytes(out, entry.name);
    out.insert(out.end(), extra.begin(), extra.end());
    out.insert(out.end(), entry.data.begin(), entry.data.end());
  }
  uint32_t directoryStart = (uint32_t)out.size();
  for (size_t i = 0; i < entries.size(); i++) {
    std::vector<uint8_t> extra = ExtraField(entries[i]);
    Put32(out, ZipSignature(kCentralKind));
    Put16(out, (uint16_t)(kHostDos << 8 | kVersion20));
    PutCommonFields(out, entries[i], extra.size());
    Put16(out, 0);   // comment length
    Put16(out, 0);   // disk number
    Put16(out, 0);   // internal attributes
    Put32(out, entries[i].attributes);
    Put32(out, offsets[i]);
    PutBytes(out, entries[i].name);
    out.insert(out.end(), extra.begin(), extra.end());
  }
  uint32_t directorySize = (uint32_t)out.size() - directoryStart;
  Put32(out, ZipSignature(kEndKind));
  Put16(out, 0);   // this disk
  Put16(out, 0);   // the directory's disk
  Put16(out, (uint16_t)entries.size());
  Put16(out, (uint16_t)entries.size());
  Put32(out, directorySize);
  Put32(out, directoryStart);
  Put16(out, 0);   // comment length
  return out;
}

uint64_t ZipRecordsSize(const ZipEntry& entry) {
  return kLocalHeaderSize + kCentralHeaderSize + 2 * (entry.name.size() + ExtraField(entry).size()) +
         entry.data.size();
}
