// HMAC-SHA1 (RFC 2104) and the key derivation built on it, PBKDF2
// (RFC 8018): what authenticates AES entries and turns a password into
// their keys.
#pragma once

#include "common/types.h"
#include "crypt/sha1.h"

// A MAC in progress: the inner hash, fed the message, and the outer one,
// already fed the key's outer pad.
struct Hmac {
  Sha1 inner;
  Sha1 outer;
};

// Starts a MAC under key (any length: a key longer than a block is hashed
// first, as the construction says).
void HmacStart(Hmac* m, const u8* key, i32 keyLength);

// Authenticates count more bytes.
void HmacUpdate(Hmac* m, const u8* bytes, i32 count);

// Writes the 20-byte code; m is used up.
void HmacFinish(Hmac* m, u8* code);

// PBKDF2 with HMAC-SHA1: outLength bytes at out from a password, a salt
// and an iteration count.
void Pbkdf2HmacSha1(const u8* password, i32 passwordLength, const u8* salt, i32 saltLength,
                    i32 iterations, u8* out, i32 outLength);
