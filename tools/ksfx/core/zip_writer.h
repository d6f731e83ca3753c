// Writes a ZIP archive in memory from entries whose data is ready: local
// headers and data in the order given, the central directory, the end
// record. No data descriptors, no comment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ZipEntry {
  std::string name;            // UTF-8, '/' between folders and at a folder's end
  uint16_t method = 0;         // 0 stored, 8 deflated
  bool encrypted = false;      // data begins with the traditional cipher's 12-byte header
  uint16_t dosTime = 0, dosDate = 0;
  uint32_t crc32 = 0;          // of the uncompressed bytes
  uint32_t uncompressedSize = 0;
  uint8_t attributes = 0;      // DOS attributes
  std::vector<uint8_t> data;   // what follows the local header
};

// The archive of entries. Names that are not ASCII are marked as UTF-8
// (flag bit 11) and repeated in a Unicode Path extra field; the producer's
// system is DOS, whose attributes the external attributes hold.
std::vector<uint8_t> WriteZip(const std::vector<ZipEntry>& entries);

// The bytes entry takes in the archive: both headers, with the name and the
// extra field each, and the data.
uint64_t ZipRecordsSize(const ZipEntry& entry);
