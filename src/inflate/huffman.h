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

// One table entry, four bytes, so that a table fills and caches in a
// quarter of the room that an entry holding a pointer would take. The
// tables of one code lie in one allocation, the first-level table at its
// start; a link names its sub-table by the sub-table's index there
// (SubTable), so that the allocation may grow while the tables are built.
struct DecodeEntry {
  u8 kind;      // kKindEnd, kKindLiteral, kKindInvalid, extra bits, or a link
  u8 dropBits;  // code bits accounted for at this level; for a link, L
  u16 value;    // a code: its symbol, or its base value; a link: its sub-table
};

// The sub-table that link leads to, in the tables whose first level is table.
inline const DecodeEntry* SubTable(const DecodeEntry* table, const DecodeEntry& link) {
  return table + link.value;
}

// Builds the tables of the canonical code given by count code lengths
// (0..15, 0 = no code). Symbols below directCount decode to themselves;
// a symbol s at or above it to baseValues[s - directCount], with kind the
// low byte of extraBits[s - directCount]. *lookupBits is the requested
// first-level width on entry and the width used on return. *table gets
// the tables (the first level first), or none when every length is 0.
// Result: 0 complete code (or a single code of length 1); 1 incomplete
// code, tables built with the unused codes as kKindInvalid; 2
// over-subscribed code, nothing built; 3 out of memory, nothing kept.
i32 BuildDecodeTable(const u8* lengths, i32 count, i32 directCount, const u16* baseValues,
                     const u16* extraBits, DecodeEntry** table, i32* lookupBits);

// Releases the tables of a code (none: nothing).
void FreeDecodeTables(DecodeEntry* table);
