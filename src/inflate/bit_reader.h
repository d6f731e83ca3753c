// The inflater's bit reader: an entry's input bits, least significant bit
// first, gathered ahead of need into a machine word from the bytes that the
// input buffer already holds, and fetched one at a time when those run out.
//
// Its rules, which every operation below keeps:
//
// - buffer holds the next input bits from bit kEntryShift up: bit
//   kEntryShift is the next bit of the stream. The bits below it are left
//   over from bits already taken. Masks are shifted as the buffer is
//   (TableMask), so that the masked buffer is at once the byte offset of a
//   table entry (LookUp): that takes a shift off the path from one code to
//   the next.
// - count is how many of those bits may be taken, at most kReaderBits.
//   Each bit above them is zero or the bit that the bytes the cursor
//   delivers next put there: a word top-up loads a whole word but counts
//   only the bytes that fit, and gathering those bytes again ORs in the
//   same bits.
// - input is the cursor over the bytes that NextInputByte would deliver
//   from its buffer before the entry's bound (none for an encrypted entry).
//   When it runs out, a byte is fetched through NextInputByte only at the
//   moment its bits are needed, just as a reader of one byte at a time
//   fetches it: refills of the input buffer, volume switches and the
//   abortFlag tests after them come at the same decoding steps, and the
//   bytes past the bound are only ever the zero bytes, fetched when bits
//   are needed (an entry ends at most one byte past its data or its bound).
// - The cursor is settled before any call that may use the stream or stop
//   the run (a fetch, a window write) and opened again after it; between
//   blocks the bits wait in the decoder's state, unshifted, with the cursor
//   settled (OpenBitReader, CloseBitReader).
// - Bytes may leave the cursor other than through the buffer (a stored
//   block's copy) only while count is 0, the buffer cleared first: the bits
//   above count would be those of the bytes copied.
//
// Results are those of the decoder: 0 done, 3 the input gave nothing more
// or the run was stopped. The operations are static, the inflater's own:
// calls of a local function may pass the reader in registers, which keeps
// the 32-bit stub small.
#pragma once

#include <stddef.h>
#include <string.h>

#include "common/types.h"
#include "inflate/deflate_tables.h"
#include "inflate/huffman.h"
#include "input/input_stream.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a word load takes the bytes in order");

// A machine word of input bits: one top-up then covers a whole length and
// distance on 64-bit hosts, a code and its extra bits on 32-bit ones.
typedef uintptr_t BitBuffer;

// The buffer's shift: the log2 of a table entry's size.
const u32 kEntryShift = __builtin_ctz(sizeof(DecodeEntry));
static_assert(sizeof(DecodeEntry) == 1u << kEntryShift, "an entry's size is a power of two");
// The bits the shifted buffer holds.
const u32 kReaderBits = sizeof(BitBuffer) * 8 - kEntryShift;

// The reader of one block, kept in the decoding loop's locals.
struct BitReader {
  BitBuffer buffer;   // the bits, shifted left by kEntryShift
  u32 count;          // bits that may be taken
  InputCursor input;  // the bytes to gather from
};

// The reader over the bits that waited between blocks, the cursor opened.
static inline BitReader OpenBitReader(BitBuffer bits, u32 count) {
  BitReader r;
  r.buffer = bits << kEntryShift;
  r.count = count;
  r.input = OpenInputCursor();
  return r;
}

// Settles the cursor and leaves the bits not taken in *bits and *count.
static inline void CloseBitReader(BitReader* r, BitBuffer* bits, u32* count) {
  SettleInputCursor(&r->input);
  *bits = r->buffer >> kEntryShift;
  *count = r->count;
}

// The mask of the next width bits, shifted as the buffer is.
static inline BitBuffer TableMask(u32 width) {
  return (BitBuffer)LowBitMasks[width] << kEntryShift;
}

// The entry of table that the next bits give, mask from TableMask.
static inline const DecodeEntry* LookUp(const BitReader* r, const DecodeEntry* table,
                                        BitBuffer mask) {
  return (const DecodeEntry*)((const char*)table + (r->buffer & mask));
}

// The next byte through NextInputByte, the cursor settled around the call
// (which may refill the input buffer). 0, or 3 when the input gives nothing
// more (a failed read, or the end of the zero bytes past the entry's data:
// damaged data must not decode on without end) or the run has been stopped;
// only this call, and the window writes, can stop it. Out of line, as
// GatherBytes: the slow paths stay off the decoding loop.
static __attribute__((noinline)) inline i32 FetchByte(BitReader* r, u32* byte) {
  u16 slot;
  SettleInputCursor(&r->input);
  if (!NextInputByte(&slot) || run.abortFlag) return 3;
  *byte = slot;
  r->input = OpenInputCursor();
  return 0;
}

// Gathers a byte at a time until at least n bits wait: from the cursor,
// else through FetchByte. 0, or 3 as FetchByte.
static __attribute__((noinline)) inline i32 GatherBytes(BitReader* r, u32 n) {
  while (r->count < n) {
    u32 byte;
    if (r->input.next < r->input.end) {
      byte = *r->input.next++;
    } else if (FetchByte(r, &byte)) {
      return 3;
    }
    r->buffer |= (BitBuffer)byte << (r->count + kEntryShift);
    r->count += 8;
  }
  return 0;
}

// Makes at least n (at most 16) bits wait, 0 or 3 as GatherBytes. When the
// cursor holds a word, it tops the buffer up with as many whole bytes as
// fit in one load. (GatherBytes works on a copy, so that the caller's
// reader can stay in registers.)
static __attribute__((always_inline)) inline i32 NeedBits(BitReader* r, u32 n) {
  if (r->count >= n) return 0;
  if (r->input.end - r->input.next < (ptrdiff_t)sizeof(BitBuffer)) {
    BitReader copy = *r;
    i32 result = GatherBytes(&copy, n);
    *r = copy;
    return result;
  }
  BitBuffer word;
  memcpy(&word, r->input.next, sizeof word);
  r->buffer |= word << (r->count + kEntryShift);
  u32 bytes = (kReaderBits - 1 - r->count) / 8;
  r->input.next += bytes;
  r->count += 8 * bytes;
  return 0;
}

// Takes n of the waiting bits (n at most count and 16).
static inline u32 TakeReaderBits(BitReader* r, u32 n) {
  u32 value = (u32)(r->buffer >> kEntryShift) & LowBitMasks[n];
  r->buffer >>= n;
  r->count -= n;
  return value;
}

// The next n bits in *value. 0 or 3 as NeedBits.
static inline i32 TakeBits(BitReader* r, u32 n, u32* value) {
  if (NeedBits(r, n)) return 3;
  *value = TakeReaderBits(r, n);
  return 0;
}
