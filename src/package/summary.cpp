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
i32 FindEndRecord() {
  u8 window[kSearchWindow];
  i32 start = run.archiveEnd - kSearchWindow;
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

void SummarizeArchive() {
  // A package without an end record is cut short or damaged: it lists
  // nothing, and must not pass for an empty archive.
  run.archiveDamaged = kDamageNoEndRecord;
  i32 at = FindEndRecord();
  if (at < 0) return;
  // A record cut short by the end of the file is no record: its fields
  // would be whatever the buffer held.
  u8 record[kEndRecordSize];
  if (ReadPart(at, record, kEndRecordSize) != kEndRecordSize) return;
  run.archiveDamaged = kDamageNone;

  u16 count = ReadLe16(record + kEndEntryCount);
  u32 directory = ReadLe32(record + kEndDirectoryOffset);
  u32 directoryEnd = directory + ReadLe32(record + kEndDirectorySize);
  if (count != 0) run.directoryOffset = (i32)directory;

  // Walk the directory by the record lengths. The total wraps at 32 bits.
  // The walk ends at a record that cannot be read whole or is not a
  // central header, or at a position past what a file offset can hold:
  // the entries from there on are lost, and only those before it count.
  // Records that end before the directory does, by its size, show entries
  // the count leaves out.
  u32 total = 0;
  u32 p = directory;
  u8 header[kCentralHeaderSize];
  i32 walked = 0;
  for (; walked < count; walked++) {
    if (p > (u32)INT32_MAX ||
        ReadPart((i32)p, header, kCentralHeaderSize) != kCentralHeaderSize ||
        ReadLe32(header) != ZipSignature(kCentralKind))
      break;
    total += ReadLe32(header + kCentralUncompressedSize);
    p += (u32)CentralRecordSize(header);
  }
  if (walked < count || p < directoryEnd) run.archiveDamaged = kDamageDirectory;
  run.entryCount = walked;
  run.totalSize = (i32)total;
}
