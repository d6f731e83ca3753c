#include "zip_archive.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

#include "extract/entry_header.h"
#include "package/zip_format.h"

namespace {

bool Fail(std::string& error, const std::string& reason) {
  error = reason;
  return false;
}

}  // namespace

bool ReadWholeFile(const std::string& path, const std::string& what, std::vector<uint8_t>& bytes,
                   std::string& error) {
  // A folder opens as a stream on POSIX systems and fails only when read.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return Fail(error, "cannot open " + what + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return Fail(error, what + " is not a file");
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(error, "cannot open " + what + ": " + std::strerror(errno));
  bytes.assign((size_t)st.st_size, 0);
  errno = 0;
  if (!in.read((char*)bytes.data(), (std::streamsize)bytes.size()))
    return Fail(error, "cannot read " + what + ": " + (errno ? std::strerror(errno) : "it ended early"));
  return true;
}

bool FindEndRecord(const uint8_t* bytes, size_t size, size_t& at) {
  // The engine's backward search, over every place a whole record could
  // start, until a record's comment ends within the bytes.
  const size_t lowest = size > kEndSearchSpan ? size - kEndSearchSpan : 0;
  i32 before = size >= (size_t)kEndRecordSize ? (i32)(size - kEndRecordSize + 1 - lowest) : 0;
  for (i32 i; (i = LastSignature(bytes + lowest, before, kEndKind)) >= 0; before = i) {
    const size_t found = lowest + (size_t)i;
    if (found + kEndRecordSize + ReadLe16(bytes + found + kEndCommentLength) <= size) {
      at = found;
      return true;
    }
  }
  return false;
}

bool ReadZipArchive(const std::string& path, ZipArchive& archive, std::string& error) {
  return ReadWholeFile(path, path, archive.bytes, error) && ParseZipArchive(path, archive, error);
}

bool ParseZipArchive(const std::string& path, ZipArchive& archive, std::string& error) {
  const std::vector<uint8_t>& b = archive.bytes;
  const uint8_t* p = b.data();
  const size_t size = b.size();

  if (!FindEndRecord(p, size, archive.endRecord))
    return Fail(error, path + " is not a ZIP archive (no end of central directory record)");

  const uint8_t* end = p + archive.endRecord;
  uint16_t disk = ReadLe16(end + kEndDiskNumber), directoryDisk = ReadLe16(end + kEndDirectoryDisk);
  uint64_t onDisk = ReadLe16(end + kEndDiskEntryCount), total = ReadLe16(end + kEndEntryCount);
  uint64_t directorySize = ReadLe32(end + kEndDirectorySize);
  uint64_t directoryOffset = ReadLe32(end + kEndDirectoryOffset);
  size_t directoryEnd = archive.endRecord;
  archive.zip64EndRecord = 0;
  archive.directoryOffsetMarked = directoryOffset == kZip64Marker32;
  const bool locator = archive.endRecord >= (size_t)kZip64LocatorSize &&
                       ReadLe32(end - kZip64LocatorSize) == ZipSignature(kZip64LocatorKind);
  if (locator) {
    // The ZIP64 end record lies in front of the locator: where the locator
    // says, or, when something was put in front of the archive, right
    // before it (with no extensible data).
    const size_t locatorAt = archive.endRecord - kZip64LocatorSize;
    const uint64_t stated = ReadLe64(p + locatorAt + kLocatorRecordOffset);
    size_t at64 = locatorAt - kZip64EndRecordSize;
    bool found = locatorAt >= (size_t)kZip64EndRecordSize && ReadLe32(p + at64) == Zip64EndSignature();
    if (!found && stated + kZip64EndRecordSize <= locatorAt && ReadLe32(p + stated) == Zip64EndSignature()) {
      at64 = (size_t)stated;
      found = true;
    }
    if (!found)
      return Fail(error, path + " is damaged (its ZIP64 end locator points to no ZIP64 end record)");
    const uint8_t* record = p + at64;
    if (ReadLe32(p + locatorAt + kLocatorDiskCount) > 1 || ReadLe32(p + locatorAt + kLocatorRecordDisk) != 0 ||
        ReadLe32(record + kZip64EndDiskNumber) != 0 || ReadLe32(record + kZip64EndDirectoryDisk) != 0)
      return Fail(error, path + " spans several disks; join it into one archive first");
    if (total == kZip64Marker16) total = ReadLe64(record + kZip64EndEntryCount);
    if (onDisk == kZip64Marker16) onDisk = ReadLe64(record + kZip64EndDiskEntryCount);
    if (directorySize == kZip64Marker32) directorySize = ReadLe64(record + kZip64EndDirectorySize);
    if (directoryOffset == kZip64Marker32) directoryOffset = ReadLe64(record + kZip64EndDirectoryOffset);
    archive.zip64EndRecord = at64;
    directoryEnd = at64;
  }
  if (disk != 0 || directoryDisk != 0 || onDisk != total)
    return Fail(error, path + " spans several disks; join it into one archive first");
  if (directorySize > directoryEnd)
    return Fail(error, path + " is damaged (central directory larger than the file)");

  // Offsets count from the archive's start, which lies `preamble` bytes into
  // the file when something was put in front of it.
  archive.directoryStart = directoryEnd - (size_t)directorySize;
  if (archive.directoryStart < directoryOffset)
    return Fail(error, path + " is damaged (central directory offset past its position)");
  archive.preamble = archive.directoryStart - (size_t)directoryOffset;

  size_t at = archive.directoryStart;
  archive.entries.clear();
  for (uint64_t i = 0; i < total; i++) {
    if (at + kCentralHeaderSize > directoryEnd || ReadLe32(p + at) != ZipSignature(kCentralKind))
      return Fail(error, path + " is damaged (central directory record " + std::to_string(i + 1) + ")");
    const uint8_t* h = p + at;
    EntryHeader header;
    ReadCentralHeader(h, &header);
    CentralRecord record;
    record.at = at;
    record.flags = header.flags;
    record.crc32 = header.crc;
    const int nameLength = header.nameLength;
    size_t next = at + CentralRecordSize(h);
    if (next > directoryEnd)
      return Fail(error, path + " is damaged (central directory record " + std::to_string(i + 1) + ")");
    record.name.assign((const char*)h + kCentralHeaderSize, (size_t)nameLength);
    const uint8_t* extra = h + kCentralHeaderSize + nameLength;
    if (!ReadZip64Extra(&header, extra))
      return Fail(error, path + " is damaged (the ZIP64 field of " + record.name + " is missing or too short)");
    record.compressedSize = header.compressedSize;
    record.uncompressedSize = header.uncompressedSize;
    record.localOffset = header.localOffset;
    // The offset is the ZIP64 field's last 8-byte value before the disk
    // number: behind the sizes the record marks.
    record.zip64LocalOffset = 0;
    if (header.zip64Fields & kZip64LocalOffset) {
      const uint8_t* block = FindExtraBlock(extra, header.extraLength, kZip64ExtraTag);
      int sizes = ((header.zip64Fields & kZip64Uncompressed) ? 8 : 0) + ((header.zip64Fields & kZip64Compressed) ? 8 : 0);
      record.zip64LocalOffset = (size_t)(block - p) + kExtraBlockHeaderSize + sizes;
    }
    // The local header, its name and extra field, then the entry's data
    // must all lie before the central directory: the packer follows these
    // lengths when it cuts volumes.
    uint64_t local = (uint64_t)archive.preamble + record.localOffset;
    if (local < record.localOffset || local + kLocalHeaderSize > archive.directoryStart || ReadLe32(p + local) != ZipSignature(kLocalKind))
      return Fail(error, path + " is damaged (no local header for " + record.name + ")");
    uint64_t dataStart = local + LocalDataStart(p + local);
    if (dataStart > archive.directoryStart)
      return Fail(error, path + " is damaged (the local header of " + record.name +
                             " runs into the central directory)");
    if (record.compressedSize > archive.directoryStart - dataStart)
      return Fail(error, path + " is damaged (the data of " + record.name + " runs into the central directory)");
    archive.entries.push_back(record);
    at = next;
  }
  return true;
}
