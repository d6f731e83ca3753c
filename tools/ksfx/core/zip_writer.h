// Writes a ZIP archive to a file as its entries come: local headers and
// data in the order given, then the central directory and the end record.
// No data descriptors, no comment; ZIP64 records only where a value needs
// them (a size or offset of 4 GiB or more, more than 65,535 entries), so
// that every other archive is what it always was. Only the directory is
// held in memory, never an entry's data.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

struct ZipEntry {
  std::string name;            // UTF-8, '/' between folders and at a folder's end
  uint16_t method = 0;         // 0 stored, 8 deflated
  bool encrypted = false;      // data begins with the traditional cipher's 12-byte header
  uint8_t aesStrength = 0;     // not 0: data is WinZip AES's (salt, verifier, code) at this key strength,
                               // written as method 99 (AE-2: no CRC-32) with method in its AES field
  uint16_t dosTime = 0, dosDate = 0;
  uint32_t crc32 = 0;          // of the uncompressed bytes
  uint64_t uncompressedSize = 0;
  uint64_t compressedSize = 0; // what follows the local header (Add takes data's size)
  uint8_t attributes = 0;      // DOS attributes
  std::vector<uint8_t> data;   // what follows the local header, for Add
};

// Names that are not ASCII are marked as UTF-8 (flag bit 11) and repeated
// in a Unicode Path extra field; the producer's system is DOS, whose
// attributes the external attributes hold. A call that fails leaves the
// writer failed: every later call does nothing, and Close gives the reason.
struct ZipFileWriter {
  // The archive goes to the file at path, created (or emptied) at the
  // first write: a pack that fails before it writes nothing. The reasons
  // name it shown.
  void Open(const std::string& path, const std::string& shown);
  // An entry whose data is all in entry.data (which it takes).
  bool Add(ZipEntry& entry);
  // An entry whose data comes in parts: Begin writes its local header, with
  // large the ZIP64 field of both sizes (an entry that may reach 4 GiB);
  // Append writes data; Restart goes back to the data's start, to write it
  // anew; End writes the header again with the entry's final fields (its
  // lengths unchanged) and goes on behind the data.
  bool Begin(const ZipEntry& entry, bool large);
  bool Append(const uint8_t* bytes, size_t count);
  bool Restart();
  bool End(const ZipEntry& entry);
  // The central directory and the end records; the file is closed, and
  // cut where the archive ends. False with "cannot write SHOWN: REASON"
  // when any write failed.
  bool Close(std::string& error);

 private:
  struct Written {
    ZipEntry entry;            // without its data
    uint64_t offset;           // of its local header
    bool large;                // its local header has the ZIP64 field
  };
  bool Put(const std::vector<uint8_t>& bytes);
  bool Fail();

  std::string path_, shown_;
  std::ofstream file_;
  uint64_t at_ = 0;            // where the next byte goes
  uint64_t dataStart_ = 0;     // of the entry between Begin and End
  int errno_ = 0;              // the first failure's, or 0
  bool failed_ = false;
  std::vector<Written> directory_;
};
