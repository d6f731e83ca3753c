// The benchmarks' stand-ins for the archive and the output file: the
// entry's data served from memory to the real entry stream (its refills of
// 5,000 bytes read through ReadArchive), the output copied into memory.
#pragma once

#include "package/run_state.h"

// Begins the entry stream on an entry of size bytes at data, whose
// output goes to output.
void BeginMemoryEntry(const u8* data, i32 size, u8* output);

// Copies count bytes as a read of the archive into a buffer would: through
// the C library's copy.
void ReadFromMemory(u8* buffer, const u8* data, i32 count);
