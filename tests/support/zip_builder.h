// Hand-made ZIP archives for the cases real producers never write (sizes
// that wrap, records cut short, odd flags). Entries are stored as given:
// data is written as is, and every header field can be overridden.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BuiltEntry {
  std::string name;
  std::string data;             // the bytes that follow the local header
  uint16_t method = 0;
  uint16_t flags = 0;
  uint16_t dosTime = 0x6000;    // 12:00:00
  uint16_t dosDate = 0x5A21;    // 2025-01-01
  uint32_t crc32 = 0;           // 0: computed from data
  uint32_t compressedSize = UINT32_MAX;    // UINT32_MAX: data.size()
  uint32_t uncompressedSize = UINT32_MAX;  // UINT32_MAX: data.size()
  uint32_t localCompressedSize = UINT32_MAX;   // UINT32_MAX: as central
  uint32_t localUncompressedSize = UINT32_MAX; // UINT32_MAX: as central
  uint32_t externalAttributes = 0x20;
  uint16_t versionMadeBy = 20;  // the high byte is the producer's system: 0 DOS
  std::string extra;            // the local header's extra field
  std::string centralExtra;     // the central record's
};

struct ZipBuilder {
  std::vector<BuiltEntry> entries;
  std::string comment;
  // Where the archive will stand in its file: added to every stored offset.
  uint32_t base = 0;

  BuiltEntry& Add(const std::string& name, const std::string& data);
  // The whole archive: local headers with data, central directory, end record.
  std::string Build() const;
};

// An extra field's block: tag, size, body.
std::string ExtraBlock(uint16_t tag, const std::string& body);
// The Info-ZIP Unicode Path field (0x7075) naming utf8, made for the raw
// name rawName: its CRC-32 (plus crcTweak, to make one for another name)
// and version.
std::string UnicodePathField(const std::string& rawName, const std::string& utf8, uint32_t crcTweak = 0,
                             char version = 1);
