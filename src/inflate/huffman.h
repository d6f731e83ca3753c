// Multi-level lookup tables for the prefix codes of DEFLATE blocks.
//
// Format note: DEFLATE sends a Huffman code most significant bit first, but
// the inflater gathers input bits least significant bit first. Tables are
// therefore indexed by a code's bits in arrival order: the code's first bit
// is bit 0 of the index, so the index is the code with its bits reversed.
#pragma once

#include "common/types.h"

// Entry kinds besides the extra-bit counts 0..13 of length and distance
// symbols, and the links 17..16+L to a sub-table indexed by kind - 16 bits.
const u8 kKindEnd = 15;       // a direct symbol of 256 or more: end of block
const u8 kKindLiteral = 16;   // a direct symbol below 256
const u8 kKindInvalid = 99;   // unused code space, or a symbol the data may not hold

// One table entry. A table is 2^width entries. The tables of one code lie
// in a chain of allocated blocks, each a header entry, whose subtable field
// holds the next block, then entries; the first-level table opens the first
// block and is referred to by its first real entry.
struct DecodeEntry {
  u8 kind;       // kKindEnd, kKindLiteral, kKindInvalid, extra bits, or a link
  u8 dropBits;   // code bits accounted for at this level; for a link, L
  union {
    u16 value;              // a code: its symbol, or its base value
    DecodeEntry* subtable;  // a link: the next level's table
  };
};

// Builds the tables of the canonical code given by count code lengths
// (0..16, 0 = no code). Symbols below directCount decode to themselves;
// a symbol s at or above it to baseValues[s - directCount], with kind the
// low byte of extraBits[s - directCount]. *lookupBits is the requested
// first-level width on entry and the width used on return. *table gets
// the first-level table of the chain, or none when every length is 0.
// Result: 0 complete code (or a single code of length 1); 1 incomplete
// code, tables built with the unused codes as kKindInvalid; 2
// over-subscribed code, nothing built; 3 out of memory, nothing kept.
i32 BuildDecodeTable(const u8* lengths, i32 count, i32 directCount, const u16* baseValues,
                     const u16* extraBits, DecodeEntry** table, i32* lookupBits);

// Releases every table of the chain that begins at table (none: nothing).
void FreeDecodeTables(DecodeEntry* table);
