// CRC-32 steps and the traditional PKWARE encryption of ZIP entries.
#pragma once

#include "package/run_state.h"

// The three 32-bit keys of the cipher; set up by CheckPassword for one entry.
struct CryptKeys {
  u32 key0, key1, key2;
};
extern CryptKeys keys;

// The CRC-32 table of the polynomial 0xEDB88320.
extern const u32 CrcTable[256];

// One CRC-32 step: crc advanced by byte.
inline u32 CrcStep(u32 crc, u8 byte) { return CrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8); }

// The next key-stream byte (depends on key2 only).
u8 DecryptByte();

// Advances the keys with a plaintext byte.
void UpdateKeys(u8 plain);

// Initialises the keys from run.password and decrypts the 12-byte
// encryption header; 1 when its last byte equals checkByte (the high byte of
// the entry's CRC-32, or of its DOS time when the local flags have bit 3
// set), the keys then standing at the entry's first data byte; 0 otherwise.
int CheckPassword(const u8* header, u8 checkByte);
