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
  uint16_t onDisk = ReadLe16(end + kEndDiskEntryCount), total = ReadLe16(end + kEndEntryCount);
  uint32_t directorySize = ReadLe32(end + kEndDirectorySize);
  uint32_t directoryOffset = ReadLe32(end + kEndDirectoryOffset);
  bool zip64Locator = archive.endRecord >= (size_t)kZip64LocatorSize &&
                      ReadLe32(end - kZip64LocatorSize) == ZipSignature(kZip64LocatorKind);
  if (zip64Locator || total == kZip64Marker16 || directorySize == kZip64Marker32 ||
      directoryOffset == kZip64Marker32)
    return Fail(error, path + " is a ZIP64 archive, which packages cannot hold");
  if (disk != 0 || directoryDisk != 0 || onDisk != total)
    return Fail(error, path + " spans several disks; join it into one archive first");
  if (directorySize > archive.endRecord)
    return Fail(error, path + " is damaged (central directory larger than the file)");

  // Offsets count from the archive's start, which lies `preamble` bytes into
  // the file when something was put in front of it.
  archive.directoryStart = archive.endRecord - directorySize;
  if (archive.directoryStart < directoryOffset)
    return Fail(error, path + " is damaged (central directory offset past its position)");
  archive.preamble = archive.directoryStart - directoryOffset;

  size_t at = archive.directoryStart;
  archive.entries.clear();
  for (unsigned i = 0; i < total; i++) {
    if (at + kCentralHeaderSize > archive.endRecord || ReadLe32(p + at) != ZipSignature(kCentralKind))
      return Fail(error, path + " is damaged (central directory record " + std::to_string(i + 1) + ")");
    const uint8_t* h = p + at;
    EntryHeader header;
    ReadCentralHeader(h, &header);
    CentralRecord record;
    record.at = at;
    record.flags = header.flags;
    record.crc32 = header.crc;
    record.compressedSize = header.compressedSize;
    record.uncompressedSize = header.uncompressedSize;
    record.localOffset = ReadLe32(h + kCentralLocalHeaderOffset);
    const int nameLength = header.nameLength;
    size_t next = at + CentralRecordSize(h);
    if (next > archive.endRecord)
      return Fail(error, path + " is damaged (central directory record " + std::to_string(i + 1) + ")");
    if (record.compressedSize == kZip64Marker32 || record.uncompressedSize == kZip64Marker32 ||
        record.localOffset == kZip64Marker32)
      return Fail(error, path + " is a ZIP64 archive, which packages cannot hold");
    record.name.assign((const char*)h + kCentralHeaderSize, (size_t)nameLength);
    // The local header, its name and extra field, then the entry's data
    // must all lie before the central directory: the packer follows these
    // lengths when it cuts volumes.
    uint64_t local = (uint64_t)archive.preamble + record.localOffset;
    if (local + kLocalHeaderSize > archive.directoryStart || ReadLe32(p + local) != ZipSignature(kLocalKind))
      return Fail(error, path + " is damaged (no local header for " + record.name + ")");
    uint64_t dataStart = local + LocalDataStart(p + local);
    if (dataStart > archive.directoryStart)
      return Fail(error, path + " is damaged (the local header of " + record.name +
                             " runs into the central directory)");
    if (dataStart + record.compressedSize > archive.directoryStart)
      return Fail(error, path + " is damaged (the data of " + record.name + " runs into the central directory)");
    archive.entries.push_back(record);
    at = next;
  }
  return true;
}
