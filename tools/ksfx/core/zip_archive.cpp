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

// count bytes of the file at offset into bytes.
bool ReadAt(std::ifstream& in, uint64_t offset, size_t count, std::vector<uint8_t>& bytes) {
  bytes.resize(count);
  in.clear();
  return in.seekg((std::streamoff)offset) && in.read((char*)bytes.data(), (std::streamsize)count);
}

// The archive's held bytes extended to begin at from (before tailStart).
bool HoldFrom(std::ifstream& in, ZipArchive& archive, uint64_t from) {
  if (from >= archive.tailStart) return true;
  std::vector<uint8_t> front;
  if (!ReadAt(in, from, (size_t)(archive.tailStart - from), front)) return false;
  archive.bytes.insert(archive.bytes.begin(), front.begin(), front.end());
  archive.tailStart = from;
  return true;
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

bool ReadZipArchive(const std::string& path, const std::string& shown, ZipArchive& archive, std::string& error) {
  // A folder opens as a stream on POSIX systems and fails only when read.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return Fail(error, "cannot open " + shown + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return Fail(error, shown + " is not a file");
  std::ifstream in(path, std::ios::binary);
  if (!in || !in.seekg(0, std::ios::end)) return Fail(error, "cannot open " + shown + ": " + std::strerror(errno));
  archive.size = (uint64_t)in.tellg();
  const std::string unreadable = "cannot read " + shown + ": ";
  auto readFailed = [&] { return Fail(error, unreadable + (errno ? std::strerror(errno) : "it ended early")); };
  // First the end record's span, with room for a ZIP64 end record and
  // locator in front of it.
  const uint64_t first = kEndSearchSpan + kZip64LocatorSize + kZip64EndRecordSize;
  archive.tailStart = archive.size;
  archive.bytes.clear();
  errno = 0;
  if (!HoldFrom(in, archive, archive.size > first ? archive.size - first : 0)) return readFailed();
  const uint8_t* p;
  size_t endAt;
  if (!FindEndRecord(archive.bytes.data(), archive.bytes.size(), endAt))
    return Fail(error, shown + " is not a ZIP archive (no end of central directory record)");
  archive.endRecord = archive.tailStart + endAt;

  p = archive.At(archive.endRecord);
  const uint8_t* end = p;
  uint16_t disk = ReadLe16(end + kEndDiskNumber), directoryDisk = ReadLe16(end + kEndDirectoryDisk);
  uint64_t onDisk = ReadLe16(end + kEndDiskEntryCount), total = ReadLe16(end + kEndEntryCount);
  uint64_t directorySize = ReadLe32(end + kEndDirectorySize);
  uint64_t directoryOffset = ReadLe32(end + kEndDirectoryOffset);
  uint64_t directoryEnd = archive.endRecord;
  archive.zip64EndRecord = 0;
  archive.directoryOffsetMarked = directoryOffset == kZip64Marker32;
  const bool locator = archive.endRecord >= (uint64_t)kZip64LocatorSize &&
                       ReadLe32(end - kZip64LocatorSize) == ZipSignature(kZip64LocatorKind);
  if (locator) {
    // The ZIP64 end record lies in front of the locator: where the locator
    // says, or, when something was put in front of the archive, right
    // before it (with no extensible data).
    const uint64_t locatorAt = archive.endRecord - kZip64LocatorSize;
    const uint64_t stated = ReadLe64(archive.At(locatorAt) + kLocatorRecordOffset);
    uint64_t at64 = locatorAt - kZip64EndRecordSize;
    bool found = locatorAt >= (uint64_t)kZip64EndRecordSize && ReadLe32(archive.At(at64)) == Zip64EndSignature();
    if (!found && stated + kZip64EndRecordSize <= locatorAt) {
      if (!HoldFrom(in, archive, stated)) return readFailed();
      if (ReadLe32(archive.At(stated)) == Zip64EndSignature()) {
        at64 = stated;
        found = true;
      }
    }
    if (!found)
      return Fail(error, shown + " is damaged (its ZIP64 end locator points to no ZIP64 end record)");
    const uint8_t* record = archive.At(at64);
    const uint8_t* locatorBytes = archive.At(locatorAt);
    if (ReadLe32(locatorBytes + kLocatorDiskCount) > 1 || ReadLe32(locatorBytes + kLocatorRecordDisk) != 0 ||
        ReadLe32(record + kZip64EndDiskNumber) != 0 || ReadLe32(record + kZip64EndDirectoryDisk) != 0)
      return Fail(error, shown + " spans several disks; join it into one archive first");
    if (total == kZip64Marker16) total = ReadLe64(record + kZip64EndEntryCount);
    if (onDisk == kZip64Marker16) onDisk = ReadLe64(record + kZip64EndDiskEntryCount);
    if (directorySize == kZip64Marker32) directorySize = ReadLe64(record + kZip64EndDirectorySize);
    if (directoryOffset == kZip64Marker32) directoryOffset = ReadLe64(record + kZip64EndDirectoryOffset);
    archive.zip64EndRecord = at64;
    directoryEnd = at64;
  }
  if (disk != 0 || directoryDisk != 0 || onDisk != total)
    return Fail(error, shown + " spans several disks; join it into one archive first");
  if (directorySize > directoryEnd)
    return Fail(error, shown + " is damaged (central directory larger than the file)");

  // Offsets count from the archive's start, which lies `preamble` bytes into
  // the file when something was put in front of it.
  archive.directoryStart = directoryEnd - directorySize;
  if (!HoldFrom(in, archive, archive.directoryStart)) return readFailed();
  if (archive.directoryStart < directoryOffset)
    return Fail(error, shown + " is damaged (central directory offset past its position)");
  archive.preamble = archive.directoryStart - directoryOffset;

  uint64_t at = archive.directoryStart;
  archive.entries.clear();
  for (uint64_t i = 0; i < total; i++) {
    if (at + kCentralHeaderSize > directoryEnd || ReadLe32(archive.At(at)) != ZipSignature(kCentralKind))
      return Fail(error, shown + " is damaged (central directory record " + std::to_string(i + 1) + ")");
    const uint8_t* h = archive.At(at);
    EntryHeader header;
    ReadCentralHeader(h, &header);
    CentralRecord record;
    record.at = at;
    record.flags = header.flags;
    record.crc32 = header.crc;
    const int nameLength = header.nameLength;
    uint64_t next = at + CentralRecordSize(h);
    if (next > directoryEnd)
      return Fail(error, shown + " is damaged (central directory record " + std::to_string(i + 1) + ")");
    record.name.assign((const char*)h + kCentralHeaderSize, (size_t)nameLength);
    const uint8_t* extra = h + kCentralHeaderSize + nameLength;
    if (!ReadZip64Extra(&header, extra))
      return Fail(error, shown + " is damaged (the ZIP64 field of " + record.name + " is missing or too short)");
    record.compressedSize = header.compressedSize;
    record.uncompressedSize = header.uncompressedSize;
    record.localOffset = header.localOffset;
    // The offset is the ZIP64 field's last 8-byte value before the disk
    // number: behind the sizes the record marks.
    record.zip64LocalOffset = 0;
    if (header.zip64Fields & kZip64LocalOffset) {
      const uint8_t* block = FindExtraBlock(extra, header.extraLength, kZip64ExtraTag);
      int sizes = ((header.zip64Fields & kZip64Uncompressed) ? 8 : 0) + ((header.zip64Fields & kZip64Compressed) ? 8 : 0);
      record.zip64LocalOffset = archive.tailStart + (uint64_t)(block - archive.bytes.data()) + kExtraBlockHeaderSize + sizes;
    }
    // The local header, its name and extra field, then the entry's data
    // must all lie before the central directory: the packer follows these
    // lengths when it cuts volumes.
    uint64_t local = archive.preamble + record.localOffset;
    if (local < record.localOffset || local + kLocalHeaderSize > archive.directoryStart)
      return Fail(error, shown + " is damaged (no local header for " + record.name + ")");
    errno = 0;
    if (!ReadAt(in, local, kLocalHeaderSize, record.local)) return readFailed();
    if (ReadLe32(record.local.data()) != ZipSignature(kLocalKind))
      return Fail(error, shown + " is damaged (no local header for " + record.name + ")");
    uint64_t dataStart = local + LocalDataStart(record.local.data());
    if (dataStart > archive.directoryStart)
      return Fail(error, shown + " is damaged (the local header of " + record.name +
                             " runs into the central directory)");
    if (!ReadAt(in, local, (size_t)(dataStart - local), record.local)) return readFailed();
    if (record.compressedSize > archive.directoryStart - dataStart)
      return Fail(error, shown + " is damaged (the data of " + record.name + " runs into the central directory)");
    archive.entries.push_back(std::move(record));
    at = next;
  }
  return true;
}
