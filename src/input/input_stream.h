// The entry byte stream: the bounded (and decrypting) bytes of one entry,
// read ahead into run.inputBuffer through ReadArchive, an encrypted entry's
// bytes before the bound decrypted there as they arrive; its state lives in
// run (inputBuffer, inputFill, ...). The archive reads come with it, for
// the callers that also read the archive directly (the stored copy, the
// scan for the next entry).
#pragma once

#include "crypt/crypt.h"
#include "package/run_state.h"

// Prepares the stream for one entry whose data starts at the current
// position of run.archiveFile: limit bytes (1,000,000,000 when the size is
// not given), decrypted with the cipher encrypted (an EntryCipher).
void BeginEntryInput(i32 limit, i32 encrypted);

// The slow path of NextInputByte: refills the buffer (applying a new
// volume's continuation size), and delivers the ten zero bytes past the bound.
int NextInputByteRefill(u16* slot);

// Reads the entry's next piece straight into dest (room for
// kInputBufferSize bytes), as a refill of the used-up buffer would read it
// into the buffer: the same read, a new volume's continuation size applied.
// Every byte of it before the bound is delivered at once, decrypted; bytes
// past the bound are left in dest undelivered. For a consumer that takes a
// whole piece (a stored block's copy), and only when InputPieceAhead. The
// bytes delivered (0..kInputBufferSize), or -1 when the read failed
// (run.abortFlag set).
i32 ReadInputPiece(u8* dest);

// Reads the count bytes that follow the entry's bound (an AES entry's
// authentication code), once the entry is decoded: those the buffer holds
// past the bound, then reads from the archive. 1 when all count bytes were
// had; 0 otherwise (a failed read sets run.abortFlag).
int ReadEntryTail(u8* dest, i32 count);

// Whether the buffer is used up and a whole piece lies before the bound.
inline int InputPieceAhead() {
  return run.inputPos == run.inputFill && run.inputLimit - run.inputConsumed >= kInputBufferSize;
}

// Writes the entry's next byte, zero-extended, into *slot and gives 8; gives
// 0 and leaves *slot when it delivers nothing (past the ten zero bytes, or
// a failed refill, which sets run.abortFlag). Inline: the inflater asks for
// every byte of its input here.
inline int NextInputByte(u16* slot) {
  if (run.inputPos < run.inputFill && run.inputConsumed < run.inputLimit) {
    *slot = run.inputBuffer[run.inputPos++];
    run.inputConsumed++;
    return 8;
  }
  return NextInputByteRefill(slot);
}

// The inline fast path of NextInputByte for a consumer that takes many
// bytes in a row (the inflater): the bytes that the buffer holds before the
// bound, taken through a cursor that the consumer keeps in its locals.
// Taking n bytes and then settling the cursor delivers exactly what n calls
// of NextInputByte deliver; settle before any other call that may use the
// stream.
struct InputCursor {
  const u8* next;  // the next byte to take
  const u8* end;   // the end of the bytes that may be taken
};

inline InputCursor OpenInputCursor() {
  InputCursor c;
  c.next = run.inputBuffer + run.inputPos;
  i32 n = run.inputFill - run.inputPos;
  if (n > run.inputLimit - run.inputConsumed) n = run.inputLimit - run.inputConsumed;
  if (n < 0) n = 0;
  c.end = c.next + n;
  return c;
}

inline void SettleInputCursor(const InputCursor* c) {
  i32 taken = (i32)(c->next - (run.inputBuffer + run.inputPos));
  run.inputPos += taken;
  run.inputConsumed += taken;
}
