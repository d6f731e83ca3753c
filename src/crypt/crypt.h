// The traditional PKWARE encryption of ZIP entries.
#pragma once

#include "common/types.h"

// The cipher's whole state, three 32-bit keys; set up by CheckPassword for
// one entry and advanced with every plaintext byte of it.
extern u32 keys[3];

// The next key-stream byte (depends on key2 only).
u8 DecryptByte();

// Advances the keys with a plaintext byte.
void UpdateKeys(u8 plain);

// Sets the keys to the format's fixed start, then advances them with the
// password's bytes (NUL-terminated): the state before an entry's
// encryption header, for either side.
void StartKeys(const char* password);

// Encrypts count bytes in place with the keys as they stand, advancing
// them with each plaintext byte: the writing side of DecryptBuffer.
void EncryptBuffer(u8* bytes, i32 count);

// Decrypts count bytes in place with the keys as they stand, advancing them
// past the bytes: an entry's data, piece by piece, after CheckPassword.
void DecryptBuffer(u8* bytes, i32 count);

// Initialises the keys from run.password and decrypts the 12-byte
// encryption header; 1 when its last byte equals the high byte of check,
// the keys then standing at the entry's first data byte; 0 otherwise.
// Format note: check is the entry's CRC-32; for an entry whose local flags
// have bit 3 set (sizes and CRC written after the data), the caller passes
// the DOS time shifted left by 16, so that the time's high byte decides.
i32 CheckPassword(const u8* header, u32 check);
