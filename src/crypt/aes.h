// The AES block cipher (FIPS-197), the encrypting direction only: counter
// mode, the only mode ZIP entries use it in, needs no other.
#pragma once

#include "common/types.h"

const i32 kAesBlockSize = 16;
const i32 kAesMaxRounds = 14;  // AES-256

// An expanded key: the round keys, 16 bytes a round plus the initial one.
struct AesKey {
  u8 roundKeys[kAesBlockSize * (kAesMaxRounds + 1)];
  i32 rounds;  // 10, 12 or 14 for keys of 16, 24 or 32 bytes
};

// Expands a key of keyLength bytes (16, 24 or 32) into k.
void AesSetKey(AesKey* k, const u8* key, i32 keyLength);

// Encrypts one 16-byte block from in to out (which may be the same).
void AesEncryptBlock(const AesKey* k, const u8* in, u8* out);
