// The entry byte stream: refills through ReadArchive, the bound, and the
// zero bytes past it.
#include "input/archive_reads.h"
#include "input/input_stream.h"

#include <string.h>

#include "package/zip_format.h"

namespace {

const int kPaddingBytes = 10;  // zero bytes delivered past an entry's bound

// A bound as the stream keeps it: never negative, never so large that the
// padding would overflow the count.
i32 Bound(i32 limit) { return limit < 0 ? 0 : limit > kMaxEntrySize ? kMaxEntrySize : limit; }

// Reads the next piece of the entry into buffer, asking for a whole buffer
// whatever is left before the bound (bytes past it are never delivered),
// and applies a new volume's continuation size. The bytes read, or -1 when
// the read failed (run.abortFlag set).
i32 ReadPiece(u8* buffer) {
  i32 n = ReadArchive(buffer, kInputBufferSize);
  if (n < 0) {
    run.abortFlag = 1;
    return -1;
  }
  if (run.continuationSize != 0) {
    // The read opened a continuation volume: its size is the entry's whole
    // data length, and tells where in this volume the entry ends.
    run.inputLimit = Bound(run.continuationSize);
    run.remainingAtSwitch = run.continuationSize - run.inputConsumed;
    run.continuationSize = 0;
  }
  return n;
}

}  // namespace

void BeginEntryInput(i32 limit, i32 encrypted) {
  run.inputConsumed = 0;
  run.inputLimit = Bound(limit);
  run.inputEncrypted = encrypted;
  run.inputFill = 0;
  run.inputPos = 0;
}

int NextInputByteRefill(u16* slot) {
  if (run.inputConsumed >= run.inputLimit + kPaddingBytes) return 0;
  if (run.inputConsumed >= run.inputLimit) {
    // Zeros past the bound let a decoder that gathers bits ahead finish an
    // entry that ends exactly at its bound; they are not decrypted.
    *slot = 0;
    run.inputConsumed++;
    return 8;
  }
  // The buffer is used up: refill it.
  i32 n = ReadPiece(run.inputBuffer);
  run.inputFill = n < 0 ? 0 : n;
  run.inputPos = 0;
  if (n < 0) return 0;
  if (run.inputEncrypted) {
    // The bytes before the bound, at once: the cipher runs over the entry's
    // bytes in order whether they are decrypted one by one or a piece at a
    // time, and never over the bytes past the bound.
    i32 left = run.inputLimit - run.inputConsumed;
    DecryptEntryBuffer(run.inputEncrypted, run.inputBuffer, n < left ? n : left);
  }
  return NextInputByte(slot);
}

i32 ReadInputPiece(u8* dest) {
  // The buffer stays used up; the piece is delivered as if it had passed
  // through it.
  i32 n = ReadPiece(dest);
  run.inputFill = 0;
  run.inputPos = 0;
  if (n < 0) return -1;
  i32 left = run.inputLimit - run.inputConsumed;
  if (n > left) n = left > 0 ? left : 0;
  if (run.inputEncrypted) DecryptEntryBuffer(run.inputEncrypted, dest, n);
  run.inputConsumed += n;
  return n;
}

int ReadEntryTail(u8* dest, i32 count) {
  // The stream stands at its bound: the decoder has taken the last byte of
  // a whole entry. Of one whose data goes on behind its end, the bytes
  // taken here are not its code, and the code fails.
  i32 have = run.inputFill - run.inputPos;
  if (have > count) have = count;
  if (have < 0) have = 0;
  memcpy(dest, run.inputBuffer + run.inputPos, (size_t)have);
  run.inputPos += have;
  return have == count || ReadArchive(dest + have, count - have) == count - have;
}
