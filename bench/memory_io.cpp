#include "memory_io.h"

#include <string.h>

#include "output/output.h"
#include "input/input_stream.h"

namespace {
const u8* source;
i32 sourceSize;
i32 sourcePos;
u8* destination;

// The C library's copy. Called directly, GCC expands a copy into the
// fixed-size input buffer inline as rep movsq, which on some machines costs
// several times what the archive read that it stands for costs.
void* (*volatile copyBytes)(void*, const void*, size_t) = memcpy;
}  // namespace

void BeginMemoryEntry(const u8* data, i32 size, u8* output) {
  source = data;
  sourceSize = size;
  sourcePos = 0;
  destination = output;
  run.inputLimit = size;
  run.inputConsumed = 0;
  run.inputFill = 0;
  run.inputPos = 0;
  run.inputEncrypted = 0;
}

// Past the bound: ten zero bytes, then nothing. Otherwise a refill, then
// the byte through the inline path.
int NextInputByteRefill(u16* slot) {
  if (run.inputConsumed >= run.inputLimit) {
    if (run.inputConsumed >= run.inputLimit + 10) return 0;
    *slot = 0;
    run.inputConsumed++;
    return 8;
  }
  i32 n = sourceSize - sourcePos < kInputBufferSize ? sourceSize - sourcePos : kInputBufferSize;
  if (n <= 0) {
    run.abortFlag = 1;
    return 0;
  }
  ReadFromMemory(run.inputBuffer, source + sourcePos, n);
  sourcePos += n;
  run.inputFill = n;
  run.inputPos = 0;
  return NextInputByte(slot);
}

void ReadFromMemory(u8* buffer, const u8* data, i32 count) {
  copyBytes(buffer, data, (size_t)count);
}

int WriteOutputAt(const u8* buffer, i32 offset, i32 count) {
  memcpy(destination + offset, buffer, (size_t)count);
  return 1;
}
