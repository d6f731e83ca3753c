// The DEFLATE decoder (RFC 1951) of one entry's data: input from
// NextInputByte, output through WriteOutputAt in windows of 32 KB.
//
// Block loop:
//
//   ReadBlock --(type 0)--> CopyStoredBlock    --+
//      ^      --(type 1)--> DecodeFixedBlock   --+--> last? --no--> ReadBlock
//      |      --(type 2)--> DecodeDynamicBlock --+         \--yes-> WriteWindow(rest), 1
//   Inflate   --(type 3, or any result but 0, or abortFlag)---------> 0
#pragma once

#include "common/types.h"
#include "inflate/bit_reader.h"
#include "inflate/huffman.h"

// The decoder's state for one Inflate call. Nothing survives an entry.
struct InflateState {
  i32 windowPos;              // where the next output byte goes in window, 0..32767
  BitBuffer bitBuffer;        // input bits left between blocks; next bit is bit 0
  u32 bitCount;               // how many; the bits above as bit_reader.h says
  u8* window;                 // 32,768 bytes: recent output, written out when full
  i32 outputOffset;           // where the next window write goes: bytes written so far
  u32 zeroedFrom;             // the window is zero from here on; 0 once it was written
  DecodeEntry* fixedLiterals;   // the fixed block codes' tables, built by the first
  DecodeEntry* fixedDistances;  // fixed block of the entry and kept until its end
  i32 fixedLiteralBits;       // their first-level widths
  i32 fixedDistanceBits;
};

// Decodes the current entry's data through its final block and writes it
// out. 1 when every block was decoded and written; 0 when memory ran out,
// a block failed, a write failed, or run.abortFlag was found set. Never
// sets run.abortFlag.
i32 Inflate();

// A fresh state; none when memory is exhausted. The window reads as zeros
// where nothing was written yet (a reference before the start of the output
// gives zeros): it is cleared as far as such a reference reaches.
InflateState* NewInflateState();
// Releases the state, its window and the tables it keeps.
void FreeInflateState(InflateState* state);

// Reads one block header and decodes the block; *last gets its final-block
// bit. Result: 0 decoded; 1 invalid data or an incomplete code, and any
// failure inside a compressed block's codes; 2 invalid block type or an
// over-subscribed code; 3 input failed or ran out, the run was stopped,
// memory was exhausted, or a write failed.
i32 ReadBlock(InflateState* state, i32* last);
