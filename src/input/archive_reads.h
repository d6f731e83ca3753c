// The archive reads of one run: reads of the open volume that go on in the
// volumes that follow, and the scan for local headers. Both work on
// run.archiveFile; the scan leaves its result in run.readPos.
#pragma once

#include "package/run_state.h"

// Up to count bytes from the current position of the open volume, going on
// in the next volume of a multi-volume package when this one is exhausted.
// The number read (1..count), or -1 (also at once when run.abortFlag is set).
i32 ReadArchive(void* buffer, i32 count);

// Sets run.readPos to position of the open volume. A position behind the
// volume's end lies in the volumes that follow, their archive bytes counted
// on from this one's end: they are opened (asking for them as needed) until
// the volume that holds it; run.readPos is 0 when the chain ends first.
void SetScanPosition(int64_t position);

// Leaves in run.readPos the offset of the next local-header signature at or
// after run.readPos (opening the next volume when this one is exhausted), or
// 0 when there is none. Resets run.bytesRead. Where the scan runs off the
// end of the set's last volume, run.listedEntries gets the entry count of
// that volume's end record (it stays as it was when there is none).
void FindNextLocalHeader();
