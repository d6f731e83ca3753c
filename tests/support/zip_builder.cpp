/*
 * Turns a list of entries into ZIP bytes in one pass. Each local header and its data go straight
 * to the output, while the matching central record collects in a second string that is appended
 * after the last entry and followed by the end record. Numbers are written low byte first, and the
 * overridden fields are not checked against the data.
 */
#include "support/zip_builder.h"

#include <zlib.h>

namespace {

void Put16(std::string& out, uint32_t v) {
  out += (char)(v & 0xFF);
  out += (char)(v >> 8 & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
// A ZIP signature: "PK" and the record's two kind bytes.
void PutSignature(std::string& out, char first) {
  // '\3' gives PK 3 4, '\1' gives PK 1 2 and '\5' gives PK 5 6.
  out += "PK";
  out += first;
  out += (char)(first + 1);
}
uint32_t Or(uint32_t value, uint32_t fallback) { return value == UINT32_MAX ? fallback : value; }

}  // namespace

// The reference points into the vector, so a later Add may invalidate it; set the entry's fields
// before adding another.
BuiltEntry& ZipBuilder::Add(const std::string& name, const std::string& data) {
  entries.push_back(BuiltEntry());
  entries.back().name = name;
  entries.back().data = data;
  return entries.back();
}

std::string ZipBuilder::Build() const {
  std::string out, directory;
  for (const BuiltEntry& e : entries) {
    // The checksum is taken over data as it stands, which suits stored content; ZIP wants the CRC
    // of the unpacked bytes, so compressed data needs its crc32 set.
    uint32_t crc = e.crc32 ? e.crc32
                           : (uint32_t)crc32(0, (const Bytef*)e.data.data(), (uInt)e.data.size());
    uint32_t size = (uint32_t)e.data.size();
    uint32_t compressed = Or(e.compressedSize, size), uncompressed = Or(e.uncompressedSize, size);
    // Must be read before the local header is appended. With base 1000 and 50 bytes already out,
    // the offset is 1050; base itself adds no bytes.
    uint32_t offset = base + (uint32_t)out.size();
    PutSignature(out, '\3');
    Put16(out, 20);
    Put16(out, e.flags);
    Put16(out, e.method);
    Put16(out, e.dosTime);
    Put16(out, e.dosDate);
    Put32(out, crc);
    Put32(out, Or(e.localCompressedSize, compressed));
    Put32(out, Or(e.localUncompressedSize, uncompressed));
    Put16(out, (uint32_t)e.name.size());
    Put16(out, (uint32_t)e.extra.size());
    out += e.name + e.extra + e.data;

    PutSignature(directory, '\1');
    Put16(directory, e.versionMadeBy);
    Put16(directory, 20);
    Put16(directory, e.flags);
    Put16(directory, e.method);
    Put16(directory, e.dosTime);
    Put16(directory, e.dosDate);
    Put32(directory, crc);
    Put32(directory, compressed);
    Put32(directory, uncompressed);
    Put16(directory, (uint32_t)e.name.size());
    Put16(directory, (uint32_t)e.centralExtra.size());
    Put16(directory, 0);
    Put16(directory, 0);
    Put16(directory, 0);
    Put32(directory, e.externalAttributes);
    Put32(directory, offset);
    directory += e.name + e.centralExtra;
  }
  // Taken before the directory is appended, while the output's length is still where the directory
  // starts.
  uint32_t directoryOffset = base + (uint32_t)out.size();
  out += directory;
  PutSignature(out, '\5');
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, (uint32_t)entries.size());
  Put16(out, (uint32_t)entries.size());
  Put32(out, (uint32_t)directory.size());
  Put32(out, directoryOffset);
  Put16(out, (uint32_t)comment.size());
  return out + comment;
}

std::string ExtraBlock(uint16_t tag, const std::string& body) {
  std::string out;
  Put16(out, tag);
  Put16(out, (uint32_t)body.size());
  return out + body;
}

std::string UnicodePathField(const std::string& rawName, const std::string& utf8, uint32_t crcTweak,
                             char version) {
  uint32_t crc = (uint32_t)crc32(0, (const Bytef*)rawName.data(), (uInt)rawName.size()) + crcTweak;
  std::string body(1, version);
  Put32(body, crc);
  return ExtraBlock(0x7075, body + utf8);
}
