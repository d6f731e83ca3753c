// The archive reads: reads that follow the volume chain, and the scan for
// local headers.
#include "input/archive_reads.h"

#include "input/volume_chain.h"
#include "package/signed_part.h"
#include "package/summary.h"
#include "package/zip_format.h"
#include "platform/platform.h"

namespace {

const int kScanPiece = 1000;  // the scan reads the volume in pieces of this size

// Scans the open volume from run.readPos for a local-header signature: 1
// with run.readPos on it, or 0 when the volume is exhausted.
// Format note: each read starts at the first position the previous one did
// not test, so a signature straddling two reads is found; the last four
// bytes of a volume are never tested, and a read cut short by the end is
// the last.
int ScanVolume() {
  const u32 signature = ZipSignature(kLocalKind);
  u8 piece[kScanPiece];
  for (i64 at = run.readPos;; at += kScanPiece - 4) {
    int c = ReadPart(at, piece, kScanPiece);
    if (c <= 0) return 0;
    for (int i = 0; i + 4 < c; i++)
      if (ReadLe32(piece + i) == signature) {
        run.readPos = at + i;
        return 1;
      }
    if (c < kScanPiece) return 0;
  }
}

// The scan ran off the end of the open volume. When it is the set's last,
// its end record tells how many entries the set holds (run.listedEntries),
// so that a run can tell whether its scan found them all.
void NoteEndOfScan() {
  if (run.moreVolumes != 0) return;
  i64 at = FindEndRecord();
  EndDirectory directory;
  if (at >= 0 && ReadEndDirectory(at, &directory))
    run.listedEntries = directory.count > INT32_MAX ? INT32_MAX : (i32)directory.count;
}

}  // namespace

i32 ReadArchive(void* buffer, i32 count) {
  if (run.abortFlag) return -1;
  // A signed package file ends, for its archive, where its certificate
  // table begins: its bytes must not run on into an entry's data.
  i32 wanted = count;
  if (run.certificateTable) {
    i64 room = run.archiveEnd - PlatformSeek(run.archiveFile, 0, kSeekCurrent);
    if (wanted > room) wanted = (i32)room;
  }
  int n = wanted > 0 ? PlatformRead(run.archiveFile, buffer, wanted) : 0;
  if (n <= 0) {
    if (!run.settings.multiVolume) return -1;
    OpenNextVolume();
    if (run.readPos == 0) return -1;
    n = PlatformRead(run.archiveFile, buffer, count);
    if (n <= 0) return -1;
  }
  run.bytesRead = (i32)((u32)run.bytesRead + (u32)n);
  return n;
}

void SetScanPosition(int64_t position) {
  // An entry skipped, or left unfinished, before its data reached the next
  // volume still ends there: scanning the volumes between would find no
  // header and end the run.
  while (position > run.archiveEnd && run.settings.multiVolume) {
    int64_t beyond = position - run.archiveEnd;
    OpenNextVolume();
    if (run.readPos == 0) return;
    position = kVolumeDataStart + beyond;
  }
  run.readPos = position;
}

void FindNextLocalHeader() {
  run.bytesRead = 0;
  if (run.readPos < run.archiveEnd && ScanVolume()) return;
  if (!run.settings.multiVolume) {
    run.readPos = 0;
    return;
  }
  // One call opens at most one volume: a volume without a local header ends
  // the search, whatever its more-volumes byte says.
  NoteEndOfScan();
  OpenNextVolume();
  if (run.readPos == 0) return;
  if (!ScanVolume()) {
    NoteEndOfScan();
    run.readPos = 0;
  }
}
