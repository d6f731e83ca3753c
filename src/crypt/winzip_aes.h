// WinZip's AES encryption of ZIP entries (AE-1 and AE-2): the keys from
// the password, the password verifier, the cipher in counter mode and the
// authentication code, for one entry at a time.
#pragma once

#include "common/types.h"

// Format note: the entry's data is a salt (8, 12 or 16 bytes for keys of
// 128, 192 or 256 bits), a 2-byte password verifier, the encrypted data,
// and a 10-byte authentication code. PBKDF2-HMAC-SHA1 over the password
// (1,000 iterations, the salt) gives the AES key, the HMAC-SHA1 key (of
// the same length) and the verifier, in that order. The code is the
// first 10 bytes of the HMAC-SHA1 of the encrypted data.
const i32 kAesVerifierSize = 2;
const i32 kAesCodeSize = 10;
const i32 kAesIterations = 1000;
const i32 kAesMaxSaltSize = 16;

// The key strength byte of the extra field: 1, 2 or 3 for 128, 192 or
// 256 bits.
inline i32 AesKeyLength(u8 strength) { return 8 + 8 * strength; }
inline i32 AesSaltLength(u8 strength) { return 4 + 4 * strength; }

// What an entry's AES extra field says.
struct AesField {
  u16 version;   // 1: AE-1, whose CRC-32 is kept; 2: AE-2, whose CRC-32 is zero
  u8 strength;   // 1, 2 or 3
  u16 method;    // the compression method of the data under the encryption
};

// Finds the AES field in an entry's extra field (extraLength bytes); 1 when
// there is one of a version and strength this format knows, 0 otherwise.
int ReadAesField(const u8* extra, int extraLength, AesField* field);

// Derives the entry's keys from a password (its bytes, UTF-8 by the
// format's custom) and the salt, and writes the verifier they give; the
// cipher then stands at the entry's first data byte.
void StartAesEntry(u8 strength, const u8* salt, const u8* password, i32 passwordLength, u8* verifier);

// Decrypts count bytes in place, authenticating them as they were read.
void DecryptAesBuffer(u8* bytes, i32 count);

// Encrypts count bytes in place, authenticating them as they are written.
void EncryptAesBuffer(u8* bytes, i32 count);

// Writes the 10-byte authentication code of the bytes so far.
void FinishAesCode(u8* code);

// 1 when the code of the bytes so far equals stored (10 bytes), compared
// in time that does not depend on where they differ; 0 otherwise.
i32 AesCodeMatches(const u8* stored);

// Clears the keys, the counter and the key stream.
void ClearAesEntry();
