// Constants of the DEFLATE format (RFC 1951) as the inflater decodes it.
#pragma once

#include "common/types.h"

// The window: the most recent output, the source of back-references, and
// the unit in which output is written.
const i32 kWindowSize = 32768;
const i32 kWindowMask = kWindowSize - 1;
static_assert((kWindowSize & kWindowMask) == 0, "the window size is a power of two");

// Alphabets. The fixed literal/length code has 288 symbols (286 and 287
// unused), its distance code 30 (30 and 31 would be 5-bit codes too, unused).
const i32 kFixedLiteralCodes = 288;
const i32 kFixedDistanceCodes = 30;
const i32 kMaxLiteralCodes = 286;    // NL of a dynamic block: 257..286
const i32 kMaxDistanceCodes = 30;    // ND of a dynamic block: 1..30
const i32 kCodeLengthCodes = 19;     // NC of a dynamic block: 4..19
const i32 kFirstLengthSymbol = 257;  // literals 0..255, end of block 256
const i32 kEndOfBlock = 256;

// Length symbols 257..287: base length and extra-bit count. 286 and 287
// carry the invalid kind 99 as their extra-bit count.
extern const u16 LengthBase[31];
extern const u16 LengthExtraBits[31];
// Distance symbols 0..29: base distance and extra-bit count.
extern const u16 DistanceBase[30];
extern const u16 DistanceExtraBits[30];
// The order in which a dynamic block sends the code-length code's lengths.
extern const u8 CodeLengthOrder[19];
// Element n is 2^n - 1: the mask of the next n bits.
extern const u16 LowBitMasks[17];

// Requested first-level widths of a dynamic block's decoding tables, and
// of the fixed codes and the code-length code.
const i32 LiteralLookupBits = 9;
const i32 DistanceLookupBits = 6;
const i32 kFixedLiteralLookupBits = 7;
const i32 kFixedDistanceLookupBits = 5;
const i32 kCodeLengthLookupBits = 7;
