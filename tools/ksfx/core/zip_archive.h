// A ZIP archive as the packer takes it, read in ranges: its central
// directory and end records held in memory, its records located and
// checked, each entry's local header read, and the offsets it stores made
// relative to the start of the archive's own bytes. Entries' data stays in
// the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/zip_format.h"

struct CentralRecord {
  uint64_t at;               // offset of the central header in the file
  uint64_t localOffset;      // its local header, relative to the archive start
  uint64_t compressedSize;
  uint64_t uncompressedSize;
  uint64_t zip64LocalOffset; // where in the file its ZIP64 field holds the local header's offset, or 0
  uint32_t crc32;
  uint16_t flags;
  std::string name;
  std::vector<uint8_t> local;  // its local header with name and extra field, as the file holds it
};

struct ZipArchive {
  uint64_t size = 0;                 // of the file
  uint64_t tailStart = 0;            // bytes holds the file from here to its end
  std::vector<uint8_t> bytes;        // the central directory and the end records (and what the first read took)
  uint64_t endRecord = 0;            // offset of the end record in the file
  uint64_t zip64EndRecord = 0;       // offset of the ZIP64 end record, 0 when there is none
  bool directoryOffsetMarked = false;  // the end record defers the directory's offset to it
  uint64_t directoryStart = 0;       // where the central directory really lies
  uint64_t preamble = 0;             // bytes before the archive its offsets count from
  std::vector<CentralRecord> entries;

  // The held byte at offset in the file (tailStart or later).
  const uint8_t* At(uint64_t offset) const { return bytes.data() + (offset - tailStart); }
};

// The end record lies within the last 22 + 65,535 bytes (the longest comment).
const size_t kEndSearchSpan = kEndRecordSize + 0xFFFF;

// The offset of the last end record in bytes[0..size) whose comment ends
// within them: false when there is none.
bool FindEndRecord(const uint8_t* bytes, size_t size, size_t& at);

// Reads and checks the archive at path, named shown in the reasons,
// ZIP64 records included (a value the end record or a central record marks
// as 0xFFFF or 0xFFFFFFFF comes from them). On failure gives false with a
// one-line reason: not a file ("cannot open SHOWN: No such file or
// directory", "SHOWN is not a file"), not a ZIP archive, an archive
// spanning several disks, a read that fails, or a damaged archive (a
// record, a name, an extra field or an entry's data running past where it
// must end; a ZIP64 end locator pointing to no ZIP64 end record; a ZIP64
// field missing or too short). What was read stays in archive.bytes.
bool ReadZipArchive(const std::string& path, const std::string& shown, ZipArchive& archive, std::string& error);

// Reads the file at path whole. On failure gives false with a one-line
// reason naming it as what, with the system's reason where there is one:
// "cannot open WHAT: No such file or directory", "WHAT is not a file" (a
// folder, a device), "cannot read WHAT: ...".
bool ReadWholeFile(const std::string& path, const std::string& what, std::vector<uint8_t>& bytes,
                   std::string& error);
