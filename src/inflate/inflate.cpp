// Decoding DEFLATE blocks: stored, fixed Huffman and dynamic Huffman codes,
// their input through the bit reader (inflate/bit_reader.h).
//
// Results: every operation here gives 0 when it did its work, or
//   1 invalid data, or a code that is incomplete where it may not be;
//   2 an invalid block type or an over-subscribed code;
//   3 the input failed or ran out, the run was stopped, memory ran out, or
//     a write failed;
// its header says which of them it can give. The block decoders give 1 for
// any failure inside a compressed block's codes. Inflate alone, the
// decoder's entry point, gives 1 for done.
#include "inflate/inflate.h"

#include <stdlib.h>
#include <string.h>

#include "inflate/bit_reader.h"
#include "inflate/deflate_tables.h"
#include "input/input_stream.h"
#include "output/output.h"

namespace {

// Writes the first count bytes of the window at the output offset. 0, or
// 3 when the write failed. Window procedures may run inside WriteOutputAt
// (progress); abortFlag is tested right after it. Cold: it runs once per
// 32,768 bytes of output, and so keeps out of the decoding loop's way.
__attribute__((cold)) i32 WriteWindow(InflateState* s, i32 count) {
  i32 written = WriteOutputAt(s->window, s->outputOffset, count);
  s->outputOffset = (i32)((u32)s->outputOffset + (u32)count);
  // From now on the window holds output everywhere: nothing is left to
  // clear, however far the 32-bit offset goes (and wraps, past 4 GiB).
  s->zeroedFrom = 0;
  return written ? 0 : 3;
}

// Writes the full window, the input cursor settled around the write.
// 0, or 3 when the write failed or the run was stopped meanwhile.
inline i32 FlushWindow(InflateState* s, BitReader* r) {
  SettleInputCursor(&r->input);
  i32 result = WriteWindow(s, kWindowSize);
  r->input = OpenInputCursor();
  return result || run.abortFlag ? 3 : 0;
}

// Stored block: LEN bytes after the next byte boundary, guarded by NLEN.
// The whole bytes that the bit buffer holds come first, then the bytes of
// the input buffer, copied straight into the window. Where the buffer is
// used up and the block and the window each have room for a whole piece,
// the next piece is read straight into the window: the read that a refill
// would make, one copy less.
// 0; 1 NLEN not LEN's complement; 3 input failed or ran out, the run was
// stopped, or a write failed.
i32 CopyStoredBlock(InflateState* s, BitReader* r) {
  TakeReaderBits(r, r->count & 7);
  u32 length, check;
  if (TakeBits(r, 16, &length) || TakeBits(r, 16, &check)) return 3;
  if (length != (~check & 0xFFFF)) return 1;
  u32 pos = (u32)s->windowPos;
  while (length) {
    u32 room = kWindowSize - pos;
    u32 n = 0;
    if (r->count == 0) {
      // The copy passes the bytes that a word top-up saw: forget them.
      r->buffer = 0;
      n = (u32)(r->input.end - r->input.next);
      if (n > length) n = length;
      if (n > room) n = room;
      memcpy(s->window + pos, r->input.next, n);
      r->input.next += n;
    }
    if (n == 0 && r->count == 0 && length >= (u32)kInputBufferSize &&
        room >= (u32)kInputBufferSize) {
      SettleInputCursor(&r->input);
      if (InputPieceAhead()) {
        // Only a continuation volume's bound can leave bytes of the piece
        // undelivered: they lie in the window past the block's bytes, and
        // what the block takes next (the zero bytes past the bound) goes
        // over them before any of them is written or referred to.
        i32 got = ReadInputPiece(s->window + pos);
        if (got < 0 || run.abortFlag) return 3;
        n = (u32)got;
      }
      r->input = OpenInputCursor();
    }
    if (n == 0) {
      u32 byte;
      // The input buffer is used up: with no bits waiting, the next byte
      // comes straight from NextInputByte, which refills it.
      if (r->count == 0 ? FetchByte(r, &byte) : TakeBits(r, 8, &byte)) return 3;
      s->window[pos] = (u8)byte;
      n = 1;
    }
    pos += n;
    length -= n;
    if (pos == (u32)kWindowSize) {
      pos = 0;
      if (FlushWindow(s, r)) return 3;
    }
  }
  s->windowPos = (i32)pos;
  return 0;
}

// The entry of the code that the next bits hold: from the first-level
// entry e of table that they index, down the links, its bits dropped. 0;
// 1 at a code the data may not contain; 3 as NeedBits.
inline i32 ReadCode(BitReader* r, const DecodeEntry* table, const DecodeEntry* e,
                    const DecodeEntry** entry) {
  while (__builtin_expect(e->kind > kKindLiteral, 0)) {
    if (e->kind == kKindInvalid) return 1;
    TakeReaderBits(r, e->dropBits);
    u32 width = e->kind - kKindLiteral;
    if (NeedBits(r, width)) return 3;
    e = LookUp(r, SubTable(table, *e), TableMask(width));
  }
  TakeReaderBits(r, e->dropBits);
  *entry = e;
  return 0;
}

// Copies length bytes from distance bytes back in the window, in pieces
// that cross neither the source's nor the destination's end of the window,
// until they are copied or the window is full (*windowPos 32,768). The
// bytes still to copy; the source stays distance bytes back.
inline u32 CopyMatch(InflateState* s, u8* __restrict window, u32* windowPos, u32 length,
                     u32 distance) {
  u32 to = *windowPos;
  u32 from = (to - distance) & kWindowMask;
  if (distance > to && from < s->zeroedFrom) {
    // A reference before the start of the output reads zeros: clear the
    // part of the window not written yet, as far as it reaches.
    memset(window + from, 0, s->zeroedFrom - from);
    s->zeroedFrom = from;
  }
  while (length && to < (u32)kWindowSize) {
    u32 piece = kWindowSize - (from > to ? from : to);
    if (piece > length) piece = length;
    length -= piece;
    u8* dest = window + to;
    const u8* src = window + from;
    u32 gap = from < to ? to - from : from - to;
    if (gap >= 8 && piece >= 8) {
      // Source and destination at least eight bytes apart: copies of eight
      // bytes, the last one ending at the piece's end, give the bytes that
      // a copy byte by byte gives.
      for (u32 i = 0; i + 8 <= piece; i += 8) memcpy(dest + i, src + i, 8);
      memcpy(dest + piece - 8, src + piece - 8, 8);
    } else if (gap >= 8 && piece >= 4) {
      memcpy(dest, src, 4);
      memcpy(dest + piece - 4, src + piece - 4, 4);
    } else if (from + 1 == to) {
      memset(dest, src[0], piece);  // distance 1: the last byte, repeated
    } else {
      // Byte by byte, so that a short distance repeats the most recent bytes.
      for (u32 i = 0; i < piece; i++) dest[i] = src[i];
    }
    to += piece;
    from = (from + piece) & kWindowMask;
  }
  *windowPos = to;
  return length;
}

// Puts a literal into the window, writing the window out when it is full.
// 0, or 3 as FlushWindow.
inline i32 PutLiteral(InflateState* s, BitReader* r, u8* __restrict window, u32* pos, u16 value) {
  window[(*pos)++] = (u8)value;
  if (*pos < (u32)kWindowSize) return 0;
  *pos = 0;
  return FlushWindow(s, r);
}

// The decoding loop of DecodeBlockData, on its locals.
inline i32 DecodeCodes(InflateState* s, BitReader* r, u32* windowPos,
                       const DecodeEntry* literalTable, const DecodeEntry* distanceTable,
                       i32 literalBits, i32 distanceBits) {
  u8* __restrict window = s->window;
  BitBuffer literalMask = TableMask((u32)literalBits);
  BitBuffer distanceMask = TableMask((u32)distanceBits);
  u32 pos = *windowPos;
  for (;;) {
    if (NeedBits(r, (u32)literalBits)) return 3;
    const DecodeEntry* e;
    if (i32 result = ReadCode(r, literalTable, LookUp(r, literalTable, literalMask), &e))
      return result;
    if (__builtin_expect(e->kind == kKindLiteral, 1)) {
      if (PutLiteral(s, r, window, &pos, e->value)) return 3;
      continue;
    }
    if (e->kind == kKindEnd) break;

    u32 length = e->value;
    if (e->kind) {
      if (NeedBits(r, e->kind)) return 3;
      length += TakeReaderBits(r, e->kind);
    }
    if (!distanceTable) return 1;
    if (NeedBits(r, (u32)distanceBits)) return 3;
    if (i32 result = ReadCode(r, distanceTable, LookUp(r, distanceTable, distanceMask), &e))
      return result;
    if (NeedBits(r, e->kind)) return 3;
    u32 distance = e->value + TakeReaderBits(r, e->kind);
    // A copy that fills the window goes on after the window is written.
    while ((length = CopyMatch(s, window, &pos, length, distance)) || pos == (u32)kWindowSize) {
      pos = 0;
      if (FlushWindow(s, r)) return 3;
    }
  }
  *windowPos = pos;
  return 0;
}

// Decodes the codes of a compressed block up to its end-of-block code.
// The bit reader and the window position live in locals for the block and
// go back to their owners at its end. 0; 1 invalid data (a code the data
// may not contain, or a length with no distance code); 3 input failed or
// ran out, the run was stopped, or a write failed.
__attribute__((noinline)) i32 DecodeBlockData(InflateState* s, BitReader* reader,
                                              const DecodeEntry* literalTable,
                                              const DecodeEntry* distanceTable, i32 literalBits,
                                              i32 distanceBits) {
  BitReader r = *reader;
  u32 windowPos = (u32)s->windowPos;
  i32 result = DecodeCodes(s, &r, &windowPos, literalTable, distanceTable, literalBits,
                           distanceBits);
  s->windowPos = (i32)windowPos;
  *reader = r;
  return result;
}

// The tables of a code that has to be complete, as BuildDecodeTable builds
// them: those of an incomplete code are released, and it gives 1. 0, 1, 2
// or 3 as BuildDecodeTable.
i32 BuildCompleteCode(const u8* lengths, i32 count, i32 directCount, const u16* baseValues,
                      const u16* extraBits, DecodeEntry** table, i32* lookupBits) {
  i32 result = BuildDecodeTable(lengths, count, directCount, baseValues, extraBits, table,
                                lookupBits);
  if (result == 1) FreeDecodeTables(*table);
  return result;
}

// Fixed block: the codes of RFC 1951, 3.2.6. Their tables are built by the
// entry's first fixed block and kept to its end, so that a stream of many
// small fixed blocks does not build them again for each. 0; 1 any failure
// in the block's codes; 3 memory ran out.
i32 DecodeFixedBlock(InflateState* s, BitReader* r) {
  if (!s->fixedLiterals) {
    u8 lengths[kFixedLiteralCodes];
    memset(lengths, 8, 144);
    memset(lengths + 144, 9, 256 - 144);
    memset(lengths + 256, 7, 280 - 256);
    memset(lengths + 280, 8, kFixedLiteralCodes - 280);
    DecodeEntry* literals;
    i32 literalBits = kFixedLiteralLookupBits;
    i32 result = BuildCompleteCode(lengths, kFixedLiteralCodes, kFirstLengthSymbol, LengthBase,
                                   LengthExtraBits, &literals, &literalBits);
    if (result) return result;
    // 30 codes of 5 bits leave two unused: that incomplete code is the format's.
    memset(lengths, 5, kFixedDistanceCodes);
    DecodeEntry* distances;
    i32 distanceBits = kFixedDistanceLookupBits;
    result = BuildDecodeTable(lengths, kFixedDistanceCodes, 0, DistanceBase, DistanceExtraBits,
                              &distances, &distanceBits);
    if (result > 1) {
      FreeDecodeTables(literals);
      return result;
    }
    s->fixedLiterals = literals;
    s->fixedDistances = distances;
    s->fixedLiteralBits = literalBits;
    s->fixedDistanceBits = distanceBits;
  }
  return DecodeBlockData(s, r, s->fixedLiterals, s->fixedDistances, s->fixedLiteralBits,
                         s->fixedDistanceBits) ? 1 : 0;
}

// The code lengths of a dynamic block's two codes, total of them into
// lengths, decoded with the code-length code (a single level of bits
// wide). 0; 1 an invalid code or a repeat past the end; 3 as NeedBits.
i32 ReadCodeLengths(BitReader* r, const DecodeEntry* table, i32 bits, u8* lengths, u32 total) {
  // Symbols 16, 17, 18: repeat the previous length, or zeros, 3 + 2 bits,
  // 3 + 3 bits or 11 + 7 bits times.
  static const u8 kRepeatBits[3] = {2, 3, 7};
  static const u8 kRepeatBase[3] = {3, 3, 11};
  u32 n = 0;
  u8 previous = 0;
  while (n < total) {
    if (NeedBits(r, (u32)bits)) return 3;
    const DecodeEntry* e = LookUp(r, table, TableMask((u32)bits));
    TakeReaderBits(r, e->dropBits);
    if (e->kind == kKindInvalid) return 1;
    if (e->value < 16) {
      previous = (u8)e->value;
      lengths[n++] = previous;
      continue;
    }
    u32 repeat;
    if (TakeBits(r, kRepeatBits[e->value - 16], &repeat)) return 3;
    repeat += kRepeatBase[e->value - 16];
    if (n + repeat > total) return 1;
    if (e->value != 16) previous = 0;
    memset(lengths + n, previous, repeat);
    n += repeat;
  }
  return 0;
}

// Dynamic block: the header, the code lengths of both codes, the block's
// own tables, then its data. A code without any code is no code to look a
// symbol up in: invalid for the code-length and literal/length codes; a
// distance code without codes is lawful (a block of literals only). 0; 1
// invalid lengths, an incomplete code, or any failure in the block's
// codes; 2 an over-subscribed code; 3 input failed or ran out before the
// codes, or memory ran out.
i32 DecodeDynamicBlock(InflateState* s, BitReader* r) {
  u32 nl, nd, nc;
  if (TakeBits(r, 5, &nl) || TakeBits(r, 5, &nd) || TakeBits(r, 4, &nc)) return 3;
  nl += 257;
  nd += 1;
  nc += 4;
  if (nl > kMaxLiteralCodes || nd > kMaxDistanceCodes) return 1;

  u8 lengths[kMaxLiteralCodes + kMaxDistanceCodes] = {0};
  for (u32 i = 0; i < nc; i++) {
    u32 length;
    if (TakeBits(r, 3, &length)) return 3;
    lengths[CodeLengthOrder[i]] = (u8)length;
  }
  DecodeEntry* table;
  i32 bits = kCodeLengthLookupBits;
  i32 result =
      BuildCompleteCode(lengths, kCodeLengthCodes, kCodeLengthCodes, 0, 0, &table, &bits);
  if (result) return result;
  if (!table) return 1;
  result = ReadCodeLengths(r, table, bits, lengths, nl + nd);
  FreeDecodeTables(table);
  if (result) return result;

  DecodeEntry* literals;
  i32 literalBits = LiteralLookupBits;
  result = BuildCompleteCode(lengths, (i32)nl, kFirstLengthSymbol, LengthBase, LengthExtraBits,
                             &literals, &literalBits);
  if (result) return result;
  if (!literals) return 1;
  DecodeEntry* distances;
  i32 distanceBits = DistanceLookupBits;
  result = BuildCompleteCode(lengths + nl, (i32)nd, 0, DistanceBase, DistanceExtraBits,
                             &distances, &distanceBits);
  if (result) {
    FreeDecodeTables(literals);
    return result;
  }
  result = DecodeBlockData(s, r, literals, distances, literalBits, distanceBits);
  FreeDecodeTables(literals);
  FreeDecodeTables(distances);
  return result ? 1 : 0;
}

}  // namespace

InflateState* NewInflateState() {
  InflateState* s = (InflateState*)calloc(1, sizeof(InflateState));
  if (!s) return 0;
  s->window = (u8*)malloc(kWindowSize);
  if (!s->window) {
    free(s);
    return 0;
  }
  s->zeroedFrom = kWindowSize;
  return s;
}

void FreeInflateState(InflateState* s) {
  FreeDecodeTables(s->fixedLiterals);
  FreeDecodeTables(s->fixedDistances);
  free(s->window);
  free(s);
}

i32 ReadBlock(InflateState* s, i32* last) {
  BitReader r = OpenBitReader(s->bitBuffer, s->bitCount);
  u32 bit, type;
  i32 result = 3;
  if (!TakeBits(&r, 1, &bit) && !TakeBits(&r, 2, &type)) {
    *last = (i32)bit;
    switch (type) {
      case 0: result = CopyStoredBlock(s, &r); break;
      case 1: result = DecodeFixedBlock(s, &r); break;
      case 2: result = DecodeDynamicBlock(s, &r); break;
      default: result = 2;
    }
  }
  CloseBitReader(&r, &s->bitBuffer, &s->bitCount);
  return result;
}

i32 Inflate() {
  InflateState* s = NewInflateState();
  if (!s) return 0;
  i32 done = 0;
  for (;;) {
    i32 last;
    if (ReadBlock(s, &last) || run.abortFlag) break;
    if (last) {
      // The rest of the window, possibly nothing.
      done = WriteWindow(s, s->windowPos) == 0;
      break;
    }
  }
  FreeInflateState(s);
  return done;
}
