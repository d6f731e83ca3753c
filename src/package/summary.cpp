// The archive summary, from the end record and the central directory.
#include "package/summary.h"

#include "package/zip_format.h"
#include "platform/platform.h"

namespace {

const int kSearchWindow = 1000;   // bytes read per step of the backward search
const int kSearchOverlap = 10;    // successive windows share this many bytes

// The offset of the end record nearest the end of the file, or -1.
// Format note: the windows overlap so that a signature straddling two reads
// is still seen; the file's last four positions are never tested.
i32 FindEndRecord() {
  const u32 signature = ZipSignature(kEndKind);
  u8 window[kSearchWindow];
  i32 start = run.archiveEnd - kSearchWindow;
  if (start < 0) start = 0;
  for (;;) {
    int count = ReadAt(run.archiveFile, start, window, kSearchWindow);
    for (int i = count - 5; i >= 0; i--)
      if (ReadLe32(window + i) == signature) return start + i;
    if (start == 0) return -1;
    start -= kSearchWindow - kSearchOverlap;
    if (start < 0) start = 0;
  }
}

}  // namespace

void SummarizeArchive() {
  run.archiveEnd = PlatformSeek(run.archiveFile, 0, kSeekEnd);
  if (run.archiveEnd < 0) {
    run.archiveEnd = 0;
    return;
  }

  i32 at = FindEndRecord();
  if (at < 0) return;
  // A record cut short by the end of the file is no record: its fields
  // would be whatever the buffer held.
  u8 record[kEndRecordSize];
  if (ReadAt(run.archiveFile, at, record, kEndRecordSize) != kEndRecordSize) return;

  run.directoryOffset = 0;
  u16 count = ReadLe16(record + kEndEntryCount);
  if (count == 0) return;
  run.entryCount = count;
  run.directoryOffset = (i32)ReadLe32(record + kEndDirectoryOffset);

  // Walk the directory by the record lengths alone. The total wraps at 32
  // bits; a record that cannot be read whole, or a position past what a
  // file offset can hold, ends the walk.
  u32 total = 0;
  u32 p = (u32)run.directoryOffset;
  u8 header[kCentralHeaderSize];
  for (i32 i = 0; i < run.entryCount && p <= (u32)INT32_MAX; i++) {
    if (ReadAt(run.archiveFile, (i32)p, header, kCentralHeaderSize) != kCentralHeaderSize) break;
    total += ReadLe32(header + kCentralUncompressedSize);
    p += kCentralHeaderSize + ReadLe16(header + kCentralNameLength) +
         ReadLe16(header + kCentralExtraLength) + ReadLe16(header + kCentralCommentLength);
  }
  run.totalSize = (i32)total;
}
