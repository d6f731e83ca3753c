// The output file of the entry being written, with the CRC-32 of what it
// receives, and the accounting of inflated output that drives the progress
// of a single-volume run and keeps the window responsive.
#include "output/output.h"

#include "crypt/crc32.h"
#include "platform/platform.h"
#include "frontend/services.h"

namespace {

const i32 kProgressBreakpoint = 1000000;  // above it the total is divided first
const i32 kPumpAfter = 10000;             // bytes between two pumps of messages

i32 WrappingAdd(i32 a, i32 b) { return (i32)((u32)a + (u32)b); }

int outputBounded;   // the entry's output is bounded by its declared size
u32 outputLeft;      // what the bound leaves of it

}  // namespace

i32 PerMille(i32 done, i32 total) {
  if (total > kProgressBreakpoint) return done / (total / 1000);
  if (total == 0) return 0;
  // A negative total (sizes that wrapped) would let the 32-bit product
  // overflow, and INT_MIN / -1 trap: the quotient is taken in 64 bits.
  int64_t p = (int64_t)done * 1000 / total;
  return p > INT32_MAX ? INT32_MAX : p < INT32_MIN ? INT32_MIN : (i32)p;
}

void AddToOutputCrc(const u8* bytes, i32 count) {
  run.outputCrc = AdvanceCrc(run.outputCrc, bytes, count);
}

void AdvanceProgress(i32 count) {
  if (count == 0) return;
  run.bytesWritten = WrappingAdd(run.bytesWritten, count);
  if (run.totalSize != 0) ReportProgress(PerMille(run.bytesWritten, run.totalSize), 0);
  run.pumpCounter = WrappingAdd(run.pumpCounter, count);
  if (run.pumpCounter > kPumpAfter) {
    // Window procedures run here; a confirmed Cancel sets run.abortFlag,
    // which the input stream and the inflater test next.
    PumpMessages();
    run.pumpCounter = 0;
  }
}

void BoundOutput(int bounded, u32 size) {
  outputBounded = bounded;
  outputLeft = size;
}

int TakeOutput(i32 count) {
  if (!outputBounded) return 1;
  if ((u32)count > outputLeft) {
    run.outputFailed = kEntryOverrun;
    return 0;
  }
  outputLeft -= (u32)count;
  return 1;
}

int WriteOutputAt(const u8* buffer, i32, i32 count) {
  AdvanceProgress(count);
  if (run.abortFlag) return 0;   // the run stopped while messages were pumped: write nothing more
  if (!TakeOutput(count)) return 0;
  AddToOutputCrc(buffer, count);
  if (run.verifyOnly) return 1;
  // The window is written out in order, so the bytes go at the file's
  // current position: no positioned seek, which would end at 2 GiB.
  if (PlatformWrite(run.outputFile, buffer, count) != count) {
    run.systemError = PlatformLastError();
    run.outputFailed = kEntryNotWritten;
    return 0;
  }
  return 1;
}
