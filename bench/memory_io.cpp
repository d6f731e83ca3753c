#include "memory_io.h"

#include <string.h>

#include "input/archive_reads.h"
#include "input/archive_reads.h"
#include "input/input_stream.h"
#include "output/output.h"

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
  BeginEntryInput(size, 0);
}

// The entry stream's refills read the entry's data here: -1 at once when
// the run is stopped or the data is used up.
i32 ReadArchive(void* buffer, i32 count) {
  if (run.abortFlag) return -1;
  i32 n = sourceSize - sourcePos < count ? sourceSize - sourcePos : count;
  if (n <= 0) return -1;
  ReadFromMemory((u8*)buffer, source + sourcePos, n);
  sourcePos += n;
  return n;
}

void ReadFromMemory(u8* buffer, const u8* data, i32 count) {
  copyBytes(buffer, data, (size_t)count);
}

int WriteOutputAt(const u8* buffer, i32 offset, i32 count) {
  memcpy(destination + offset, buffer, (size_t)count);
  return 1;
}
