// Decoding DEFLATE blocks: stored, fixed Huffman and dynamic Huffman codes.
//
// Format note: input bits are gathered a byte at a time into a 32-bit bit
// buffer, least significant bit first; no step gathers more than 16 bits,
// so the buffer never holds more than 23. Bytes are fetched only when bits
// are needed (an entry ends at most one byte past its compressed data).
#include "inflate/inflate.h"

#include <stdlib.h>
#include <string.h>

#include "extract/output.h"
#include "inflate/deflate_tables.h"
#include "input/input_stream.h"

namespace {

// Gathers input bytes until at least n bits wait in *bitBuffer. 0, or 3
// when the input gives nothing more (a failed read, or the end of the zero
// bytes past the entry's data: damaged data must not decode on without
// end) or the run has been stopped.
inline i32 GatherBits(u32* bitBuffer, u32* bitCount, u16* slot, u32 n) {
  while (*bitCount < n) {
    if (!NextInputByte(slot)) return 3;
    *bitBuffer |= (u32)*slot << *bitCount;
    *bitCount += 8;
  }
  return run.abortFlag ? 3 : 0;
}

inline void DropBits(u32* bitBuffer, u32* bitCount, u32 n) {
  *bitBuffer >>= n;
  *bitCount -= n;
}

// The next n bits of the state's input, in *value. 0 or 3 as GatherBits.
i32 TakeBits(InflateState* s, u32 n, u32* value) {
  if (GatherBits(&s->bitBuffer, &s->bitCount, &s->inputByte, n)) return 3;
  *value = s->bitBuffer & LowBitMasks[n];
  DropBits(&s->bitBuffer, &s->bitCount, n);
  return 0;
}

// From the first-level entry *entry, follows the links down to the code's
// entry, whose bits are then still to be dropped. 0; 1 at a code the data
// may not contain; 3 as GatherBits.
inline i32 WalkTable(const DecodeEntry** entry, u32* bitBuffer, u32* bitCount, u16* slot) {
  const DecodeEntry* e = *entry;
  while (e->kind > kKindLiteral) {
    if (e->kind == kKindInvalid) return 1;
    DropBits(bitBuffer, bitCount, e->dropBits);
    u32 width = e->kind - kKindLiteral;
    if (GatherBits(bitBuffer, bitCount, slot, width)) return 3;
    e = e->subtable + (*bitBuffer & LowBitMasks[width]);
  }
  *entry = e;
  return 0;
}

// Writes the first count bytes of the window at the output offset. 1, or
// 0 when the write failed. Window procedures may run inside WriteOutputAt
// (progress); abortFlag is tested at the next gathering of bits.
i32 WriteWindow(InflateState* s, i32 count) {
  i32 written = WriteOutputAt(s->window, s->outputOffset, count);
  s->outputOffset = (i32)((u32)s->outputOffset + (u32)count);
  return written;
}

// Stored block: LEN bytes after the next byte boundary, guarded by NLEN.
i32 CopyStoredBlock(InflateState* s) {
  DropBits(&s->bitBuffer, &s->bitCount, s->bitCount & 7);
  u32 length, check;
  if (TakeBits(s, 16, &length) || TakeBits(s, 16, &check)) return 3;
  if (length != (~check & 0xFFFF)) return 1;
  while (length) {
    u32 room = (u32)(kWindowSize - s->windowPos);
    i32 n = 0;
    if (s->bitCount == 0) {
      // No bits held back: the bytes that the input buffer holds go
      // straight into the window, just as NextInputByte delivers them.
      if (run.abortFlag) return 3;
      n = NextInputBytes(s->window + s->windowPos, (i32)(length < room ? length : room));
    }
    if (n == 0) {
      u32 byte;
      if (TakeBits(s, 8, &byte)) return 3;
      s->window[s->windowPos] = (u8)byte;
      n = 1;
    }
    s->windowPos += n;
    length -= (u32)n;
    if (s->windowPos == kWindowSize) {
      if (!WriteWindow(s, kWindowSize)) return 3;
      s->windowPos = 0;
    }
  }
  return 0;
}

// Copies length bytes from distance bytes back in the window, in pieces
// that cross neither the source's nor the destination's end of the window;
// a full window is written out between them. 1, or 0 when a write failed.
inline i32 CopyMatch(InflateState* s, u8* __restrict window, i32* windowPos, u32 length,
                     u32 distance) {
  u32 to = (u32)*windowPos;
  u32 from = (to - distance) & kWindowMask;
  while (length) {
    u32 piece = kWindowSize - (from > to ? from : to);
    if (piece > length) piece = length;
    length -= piece;
    if (from < to && to - from < piece) {
      // The source overlaps the destination from behind: byte by byte, so
      // that a short distance repeats the most recent bytes.
      for (u32 i = 0; i < piece; i++) window[to + i] = window[from + i];
    } else {
      memmove(window + to, window + from, piece);
    }
    to += piece;
    from = (from + piece) & kWindowMask;
    if (to == kWindowSize) {
      if (!WriteWindow(s, kWindowSize)) return 0;
      to = 0;
    }
  }
  *windowPos = (i32)to;
  return 1;
}

// Decodes the codes of a compressed block up to its end-of-block code.
// The bit buffer and window position live in locals for the block and go
// back into the state at its end. 0; 1 invalid data (a code the data may
// not contain, or a length with no distance code); 3 as GatherBits, or a
// failed write.
i32 DecodeBlockData(InflateState* s, const DecodeEntry* literalTable,
                    const DecodeEntry* distanceTable, i32 literalBits, i32 distanceBits) {
  u8* __restrict window = s->window;
  i32 windowPos = s->windowPos;
  u32 bitBuffer = s->bitBuffer;
  u32 bitCount = s->bitCount;
  u16 slot = 0;
  for (;;) {
    if (GatherBits(&bitBuffer, &bitCount, &slot, (u32)literalBits)) return 3;
    const DecodeEntry* e = literalTable + (bitBuffer & LowBitMasks[literalBits]);
    if (i32 r = WalkTable(&e, &bitBuffer, &bitCount, &slot)) return r;
    DropBits(&bitBuffer, &bitCount, e->dropBits);
    if (e->kind == kKindLiteral) {
      window[windowPos++] = (u8)e->value;
      if (windowPos == kWindowSize) {
        if (!WriteWindow(s, kWindowSize)) return 3;
        windowPos = 0;
      }
      continue;
    }
    if (e->kind == kKindEnd) break;

    u32 length = e->value;
    if (u32 extra = e->kind) {
      if (GatherBits(&bitBuffer, &bitCount, &slot, extra)) return 3;
      length += bitBuffer & LowBitMasks[extra];
      DropBits(&bitBuffer, &bitCount, extra);
    }
    if (!distanceTable) return 1;
    if (GatherBits(&bitBuffer, &bitCount, &slot, (u32)distanceBits)) return 3;
    e = distanceTable + (bitBuffer & LowBitMasks[distanceBits]);
    if (i32 r = WalkTable(&e, &bitBuffer, &bitCount, &slot)) return r;
    DropBits(&bitBuffer, &bitCount, e->dropBits);
    u32 distance = e->value;
    if (u32 extra = e->kind) {
      if (GatherBits(&bitBuffer, &bitCount, &slot, extra)) return 3;
      distance += bitBuffer & LowBitMasks[extra];
      DropBits(&bitBuffer, &bitCount, extra);
    }
    if (!CopyMatch(s, window, &windowPos, length, distance)) return 3;
  }
  s->windowPos = windowPos;
  s->bitBuffer = bitBuffer;
  s->bitCount = bitCount;
  return 0;
}

// Fixed block: the codes of RFC 1951, 3.2.6, built once per entry.
i32 DecodeFixedBlock(InflateState* s) {
  if (!s->fixedLiterals) {
    u8 lengths[kFixedLiteralCodes];
    memset(lengths, 8, 144);
    memset(lengths + 144, 9, 256 - 144);
    memset(lengths + 256, 7, 280 - 256);
    memset(lengths + 280, 8, kFixedLiteralCodes - 280);
    DecodeEntry* literals;
    i32 literalBits = kFixedLiteralLookupBits;
    i32 r = BuildDecodeTable(lengths, kFixedLiteralCodes, kFirstLengthSymbol, LengthBase,
                             LengthExtraBits, &literals, &literalBits);
    if (r) return r;
    // 30 codes of 5 bits leave two unused: that incomplete code is the format's.
    memset(lengths, 5, kFixedDistanceCodes);
    DecodeEntry* distances;
    i32 distanceBits = kFixedDistanceLookupBits;
    r = BuildDecodeTable(lengths, kFixedDistanceCodes, 0, DistanceBase, DistanceExtraBits,
                         &distances, &distanceBits);
    if (r > 1) {
      FreeDecodeTables(literals);
      return r;
    }
    s->fixedLiterals = literals;
    s->fixedDistances = distances;
    s->fixedLiteralBits = literalBits;
    s->fixedDistanceBits = distanceBits;
  }
  return DecodeBlockData(s, s->fixedLiterals, s->fixedDistances, s->fixedLiteralBits,
                         s->fixedDistanceBits) ? 1 : 0;
}

// The code lengths of a dynamic block's two codes, total of them into
// lengths, decoded with the code-length code (a single level of bits
// wide). 0; 1 an invalid code or a repeat past the end; 3 as GatherBits.
i32 ReadCodeLengths(InflateState* s, const DecodeEntry* table, i32 bits, u8* lengths, u32 total) {
  // Symbols 16, 17, 18: repeat the previous length, or zeros, 3 + 2 bits,
  // 3 + 3 bits or 11 + 7 bits times.
  static const u8 kRepeatBits[3] = {2, 3, 7};
  static const u8 kRepeatBase[3] = {3, 3, 11};
  u32 n = 0;
  u8 previous = 0;
  while (n < total) {
    if (GatherBits(&s->bitBuffer, &s->bitCount, &s->inputByte, (u32)bits)) return 3;
    const DecodeEntry* e = table + (s->bitBuffer & LowBitMasks[bits]);
    DropBits(&s->bitBuffer, &s->bitCount, e->dropBits);
    if (e->kind == kKindInvalid) return 1;
    if (e->value < 16) {
      previous = (u8)e->value;
      lengths[n++] = previous;
      continue;
    }
    u32 repeat;
    if (TakeBits(s, kRepeatBits[e->value - 16], &repeat)) return 3;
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
// distance code without codes is lawful (a block of literals only).
i32 DecodeDynamicBlock(InflateState* s) {
  u32 nl, nd, nc;
  if (TakeBits(s, 5, &nl) || TakeBits(s, 5, &nd) || TakeBits(s, 4, &nc)) return 3;
  nl += 257;
  nd += 1;
  nc += 4;
  if (nl > kMaxLiteralCodes || nd > kMaxDistanceCodes) return 1;

  u8 lengths[kMaxLiteralCodes + kMaxDistanceCodes] = {0};
  for (u32 i = 0; i < nc; i++) {
    u32 length;
    if (TakeBits(s, 3, &length)) return 3;
    lengths[CodeLengthOrder[i]] = (u8)length;
  }
  DecodeEntry* table;
  i32 bits = kCodeLengthLookupBits;
  i32 r = BuildDecodeTable(lengths, kCodeLengthCodes, kCodeLengthCodes, 0, 0, &table, &bits);
  if (r == 1) FreeDecodeTables(table);
  if (r) return r;
  if (!table) return 1;
  r = ReadCodeLengths(s, table, bits, lengths, nl + nd);
  FreeDecodeTables(table);
  if (r) return r;

  DecodeEntry* literals;
  i32 literalBits = LiteralLookupBits;
  r = BuildDecodeTable(lengths, (i32)nl, kFirstLengthSymbol, LengthBase, LengthExtraBits,
                       &literals, &literalBits);
  if (r == 1) FreeDecodeTables(literals);
  if (r) return r;
  if (!literals) return 1;
  DecodeEntry* distances;
  i32 distanceBits = DistanceLookupBits;
  r = BuildDecodeTable(lengths + nl, (i32)nd, 0, DistanceBase, DistanceExtraBits, &distances,
                       &distanceBits);
  if (r == 1) FreeDecodeTables(distances);
  if (r) {
    FreeDecodeTables(literals);
    return r;
  }
  r = DecodeBlockData(s, literals, distances, literalBits, distanceBits);
  FreeDecodeTables(literals);
  FreeDecodeTables(distances);
  return r ? 1 : 0;
}

}  // namespace

InflateState* NewInflateState() {
  InflateState* s = (InflateState*)calloc(1, sizeof(InflateState));
  if (!s) return 0;
  s->window = (u8*)calloc(kWindowSize, 1);
  if (!s->window) {
    free(s);
    return 0;
  }
  return s;
}

void FreeInflateState(InflateState* s) {
  FreeDecodeTables(s->fixedLiterals);
  FreeDecodeTables(s->fixedDistances);
  free(s->window);
  free(s);
}

i32 ReadBlock(InflateState* s, i32* last) {
  u32 bit, type;
  if (TakeBits(s, 1, &bit) || TakeBits(s, 2, &type)) return 3;
  *last = (i32)bit;
  switch (type) {
    case 0: return CopyStoredBlock(s);
    case 1: return DecodeFixedBlock(s);
    case 2: return DecodeDynamicBlock(s);
  }
  return 2;
}

i32 Inflate() {
  InflateState* s = NewInflateState();
  if (!s) return 0;
  i32 result = 0;
  for (;;) {
    i32 last;
    if (ReadBlock(s, &last) || run.abortFlag) break;
    if (last) {
      // The rest of the window, possibly nothing.
      result = WriteWindow(s, s->windowPos);
      break;
    }
  }
  FreeInflateState(s);
  return result;
}
