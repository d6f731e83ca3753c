// The output file of the entry being written, and the progress accounting
// of inflated output.
#pragma once

#include "package/run_state.h"

// The entry's declared size bounds what its output may take from now on
// (bounded 1), or nothing does (0: no size was given, or it may have
// wrapped past 4 GiB).
void BoundOutput(int bounded, u32 size);

// Takes count more bytes of the entry's output against its bound. 1, or 0
// when they would pass it: the data holds more than the entry declares,
// which fails the entry as damaged (run.outputFailed is kEntryOverrun), and
// none of them may be written.
int TakeOutput(i32 count);

// Accounts count bytes (AdvanceProgress), takes them (TakeOutput), then
// writes them from buffer at
// offset of run.outputFile. Writes come in order (offset is the bytes
// written before), so they continue at the file's current position, past
// 2 GiB as well. 1 when every byte was written; 0 on a failed or short
// write (a full disk), which fails the entry: run.outputFailed is then
// kEntryNotWritten, run.systemError the system's reason; 0 too for output
// past the entry's bound.
int WriteOutputAt(const u8* buffer, i32 offset, i32 count);

// Adds count to run.bytesWritten, reports the per-mille when the total is
// known, and pumps messages once more than 10,000 bytes have accumulated
// since the last pump.
void AdvanceProgress(i32 count);

// The per-mille of done against total, in signed 32-bit arithmetic with
// truncating division: done / (total / 1000) when total exceeds 1,000,000,
// else done * 1000 / total; 0 when total is 0. Where the 32-bit product
// would overflow, the exact quotient is given instead (saturated to 32 bits).
i32 PerMille(i32 done, i32 total);

// Adds the bytes to the running CRC-32 of the entry's output (run.outputCrc).
void AddToOutputCrc(const u8* bytes, i32 count);
