// CRC-32 of ZIP entries (the reflected polynomial 0xEDB88320): the table,
// its one-byte step, and the stepping of whole buffers a word at a time.
// The values are the bare register: the caller inverts before and after.
#pragma once

#include "common/types.h"

// Element n: the register after eight one-bit steps started from n.
extern const u32 CrcTable[256];

// One CRC-32 step: crc advanced by byte. The cipher's keys step with it.
inline u32 CrcStep(u32 crc, u8 byte) { return CrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8); }

// crc advanced by the count bytes at bytes: what count calls of CrcStep
// give, a machine word at a time in braided lanes.
//
// The first call builds the tables of the word steps (they are not in the
// program file) and is not safe beside another call: a program that steps
// CRCs on several threads makes one call first, of any count, before it
// starts them.
u32 AdvanceCrc(u32 crc, const u8* bytes, i32 count);
