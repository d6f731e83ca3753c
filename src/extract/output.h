// The output file of the entry being written, and the progress accounting
// of inflated output.
#pragma once

#include "package/run_state.h"

// Accounts count bytes (AdvanceProgress), then writes them from buffer at
// offset of run.outputFile. 1 when every byte was written; 0 on a failed or
// short write (a full disk), which fails the entry.
int WriteOutputAt(const u8* buffer, i32 offset, i32 count);

// Adds count to run.bytesWritten, reports the per-mille when the total is
// known, and pumps messages once more than 10,000 bytes have accumulated
// since the last pump.
void AdvanceProgress(i32 count);
