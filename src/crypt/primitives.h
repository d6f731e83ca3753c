// The cipher and the MAC under the WinZip AES format, for one entry at a
// time: AES in the encrypting direction, HMAC-SHA1, and the key derivation.
// Two implementations, one chosen by CMake for each program:
// primitives_own.cpp over this folder's small AES, SHA-1 and HMAC (the
// stub, the Windows tool), primitives_libcrypto.cpp over OpenSSL's
// libcrypto, which uses the processor's AES and SHA instructions (ksfx on
// Linux).
#pragma once

#include "common/types.h"

// PBKDF2-HMAC-SHA1: outLength bytes at out from a password and a salt.
void DeriveKey(const u8* password, i32 passwordLength, const u8* salt, i32 saltLength, i32 iterations,
               u8* out, i32 outLength);

// Sets the AES key (keyLength bytes: 16, 24 or 32) for EncryptBlocks and
// starts an HMAC-SHA1 under the MAC key of the same length behind it.
void SetKeys(const u8* keys, i32 keyLength);

// Encrypts count 16-byte blocks in place, each on its own: counter mode's
// key stream from its counter blocks.
void EncryptBlocks(u8* blocks, i32 count);

// Authenticates bytes, writes the 20-byte code.
void UpdateMac(const u8* bytes, i32 count);
void FinishMac(u8* code);

// Clears the cipher's key and the MAC's state.
void ClearPrimitives();
