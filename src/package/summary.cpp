// The archive summary, from the end record and the central directory.
#include "package/summary.h"

#include "package/signed_part.h"
#include "package/zip_format.h"

namespace {

const int kSearchWindow = 1000;   // bytes read per step of the backward search
const int kSearchOverlap = 10;    // successive windows share this many bytes

}  // namespace

// Format note: the windows overlap so that a signature straddling two reads
// is still seen; the last four positions before run.archiveEnd are never
// tested.
i64 FindEndRecord() {
  u8 window[kSearchWindow];
  i64 start = run.archiveEnd - kSearchWindow;
  if (start < 0) start = 0;
  for (;;) {
    int count = ReadPart(start, window, kSearchWindow);
    i32 at = LastSignature(window, count - 4, kEndKind);
    if (at >= 0) return start + at;
    if (start == 0) return -1;
    start -= kSearchWindow - kSearchOverlap;
    if (start < 0) start = 0;
  }
}

int ReadEndDirectory(i64 at, EndDirectory* directory) {
  // The locator's bytes lie right before the end record's: both in one
  // read (an end record lies behind the stub, far from the file's start).
  u8 bytes[kZip64LocatorSize + kEndRecordSize];
  u8* record = bytes + kZip64LocatorSize;
  if (ReadPart(at - kZip64LocatorSize, bytes, sizeof bytes) != (int)sizeof bytes) return 0;
  u16 count = ReadLe16(record + kEndEntryCount);
  u32 size = ReadLe32(record + kEndDirectorySize), offset = ReadLe32(record + kEndDirectoryOffset);
  directory->count = count;
  directory->size = size;
  directory->offset = offset;
  // Without a locator a marker is the value itself (65,535 entries are
  // written so without ZIP64).
  if ((count != kZip64Marker16 && size != kZip64Marker32 && offset != kZip64Marker32) ||
      ReadLe32(bytes) != ZipSignature(kZip64LocatorKind))
    return 1;
  // The ZIP64 end record's values stand for all three.
  u8 zip64[kZip64EndRecordSize];
  if (ReadPart((i64)ReadLe64(bytes + kLocatorRecordOffset), zip64, kZip64EndRecordSize) != kZip64EndRecordSize ||
      ReadLe32(zip64) != Zip64EndSignature())
    return 2;
  directory->count = ReadLe64(zip64 + kZip64EndEntryCount);
  directory->size = ReadLe64(zip64 + kZip64EndDirectorySize);
  directory->offset = ReadLe64(zip64 + kZip64EndDirectoryOffset);
  return 1;
}

namespace {

// The extra field of the central record being walked: an entry whose size
// the record defers to its ZIP64 field is read whole.
u8 walkExtra[0xFFFF];

}  // namespace

void SummarizeArchive() {
  // A package without an end record is cut short or damaged: it lists
  // nothing, and must not pass for an empty archive.
  run.archiveDamaged = kDamageNoEndRecord;
  i64 at = FindEndRecord();
  if (at < 0) return;
  // A record cut short by the end of the file is no record: its fields
  // would be whatever the buffer held.
  EndDirectory directory;
  int read = ReadEndDirectory(at, &directory);
  if (!read) return;
  run.archiveDamaged = read == 1 ? kDamageNone : kDamageDirectory;
  if (read != 1) return;
  if (directory.count != 0) run.directoryOffset = (i64)directory.offset;

  // Walk the directory by the record lengths. The walk ends at a record
  // that cannot be read whole or is not a central header, or whose ZIP64
  // field is missing: the entries from there on are lost, and only those
  // before it count. Records that end before the directory does, by its
  // size, show entries the count leaves out.
  i32 count = directory.count > INT32_MAX ? INT32_MAX : (i32)directory.count;
  u64 total = 0;
  i64 p = (i64)directory.offset;
  u8 header[kCentralHeaderSize];
  i32 walked = 0;
  for (; walked < count; walked++) {
    if (ReadPart(p, header, kCentralHeaderSize) != kCentralHeaderSize || ReadLe32(header) != ZipSignature(kCentralKind))
      break;
    u64 size = ReadLe32(header + kCentralUncompressedSize);
    if (size == kZip64Marker32) {
      // The uncompressed size comes first in the ZIP64 field.
      int extraLength = ReadLe16(header + kCentralExtraLength);
      if (ReadPart(p + kCentralHeaderSize + ReadLe16(header + kCentralNameLength), walkExtra, extraLength) !=
              extraLength ||
          !ReadZip64Values(walkExtra, extraLength, kZip64Uncompressed, &size))
        break;
    }
    total += size;
    p += CentralRecordSize(header);
  }
  if (walked < count || (u64)p < directory.offset + directory.size) run.archiveDamaged = kDamageDirectory;
  run.entryCount = walked;
  run.totalSize = (i64)total;
}
