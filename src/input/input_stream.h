// The archive input of one run: reads that follow the volume chain, the
// bounded (and decrypting) byte stream of one entry, and the scan for local
// headers. The stream's state lives in run (inputBuffer, inputFill, ...).
#pragma once

#include <string.h>

#include "crypt/crypt.h"
#include "package/run_state.h"

// Up to count bytes from the current position of the open volume, going on
// in the next volume of a multi-volume package when this one is exhausted.
// The number read (1..count), or -1 (also at once when run.abortFlag is set).
i32 ReadArchive(void* buffer, i32 count);

// Prepares the stream for one entry whose data starts at the current
// position of run.archiveFile: limit bytes (1,000,000,000 when the size is
// not given), decrypted when encrypted.
void BeginEntryInput(i32 limit, i32 encrypted);

// The slow path of NextInputByte: refills the buffer (applying a new
// volume's continuation size), and delivers the ten zero bytes past the bound.
int NextInputByteRefill(u16* slot);

// Writes the entry's next byte, zero-extended, into *slot and gives 8; gives
// 0 and leaves *slot when it delivers nothing (past the ten zero bytes, or
// a failed refill, which sets run.abortFlag). Inline: the inflater asks for
// every byte of its input here.
inline int NextInputByte(u16* slot) {
  if (run.inputPos < run.inputFill && run.inputConsumed < run.inputLimit) {
    u8 b = run.inputBuffer[run.inputPos++];
    run.inputConsumed++;
    if (run.inputEncrypted) {
      b ^= DecryptByte();
      UpdateKeys(b);
    }
    *slot = b;
    return 8;
  }
  return NextInputByteRefill(slot);
}

// Up to count of the entry's next bytes into dest, exactly as that many
// calls of NextInputByte would deliver them, but only those that the buffer
// holds before the bound: the number delivered, 0 when a refill or the
// zero bytes past the bound come next (NextInputByte serves those).
inline i32 NextInputBytes(u8* dest, i32 count) {
  i32 n = run.inputFill - run.inputPos;
  if (n > run.inputLimit - run.inputConsumed) n = run.inputLimit - run.inputConsumed;
  if (n > count) n = count;
  if (n <= 0) return 0;
  const u8* from = run.inputBuffer + run.inputPos;
  if (run.inputEncrypted) {
    for (i32 i = 0; i < n; i++) {
      dest[i] = (u8)(from[i] ^ DecryptByte());
      UpdateKeys(dest[i]);
    }
  } else {
    memcpy(dest, from, (size_t)n);
  }
  run.inputPos += n;
  run.inputConsumed += n;
  return n;
}

// Leaves in run.readPos the offset of the next local-header signature at or
// after run.readPos (opening the next volume when this one is exhausted), or
// 0 when there is none. Resets run.bytesRead.
void FindNextLocalHeader();
