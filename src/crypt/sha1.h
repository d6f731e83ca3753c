// SHA-1 (FIPS 180-4), the hash of the HMAC that authenticates AES entries
// and derives their keys.
#pragma once

#include "common/types.h"

const i32 kSha1BlockSize = 64;
const i32 kSha1DigestSize = 20;

// A hash in progress.
struct Sha1 {
  u32 h[5];                  // the chaining value
  u8 block[kSha1BlockSize];  // bytes not yet hashed, a partial block
  u32 length;                // bytes given so far, counted modulo 2^32
  u32 lengthHigh;            // and the carries out of length
};

// Starts a hash.
void Sha1Start(Sha1* s);

// Hashes count bytes.
void Sha1Update(Sha1* s, const u8* bytes, i32 count);

// Pads, and writes the 20-byte digest; s is used up.
void Sha1Finish(Sha1* s, u8* digest);
