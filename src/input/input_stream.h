// The archive input of one run: reads that follow the volume chain, the
// bounded (and decrypting) byte stream of one entry, and the scan for local
// headers. The stream's state lives in run (inputBuffer, inputFill, ...).
#pragma once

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

// The inline fast path of NextInputByte for a consumer that takes many
// bytes in a row (the inflater): the bytes that the buffer holds before the
// bound, taken through a cursor that the consumer keeps in its locals.
// Taking n bytes and then settling the cursor delivers exactly what n calls
// of NextInputByte deliver; settle before any other call that may use the
// stream. An encrypted entry's cursor is empty: NextInputByte decrypts its
// bytes one by one.
struct InputCursor {
  const u8* next;  // the next byte to take
  const u8* end;   // the end of the bytes that may be taken
};

inline InputCursor OpenInputCursor() {
  InputCursor c;
  c.next = run.inputBuffer + run.inputPos;
  i32 n = run.inputFill - run.inputPos;
  if (n > run.inputLimit - run.inputConsumed) n = run.inputLimit - run.inputConsumed;
  if (n < 0 || run.inputEncrypted) n = 0;
  c.end = c.next + n;
  return c;
}

inline void SettleInputCursor(const InputCursor* c) {
  i32 taken = (i32)(c->next - (run.inputBuffer + run.inputPos));
  run.inputPos += taken;
  run.inputConsumed += taken;
}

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
