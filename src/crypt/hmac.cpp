// HMAC-SHA1: H(key ^ opad, H(key ^ ipad, message)), the key padded with
// zeros to a block. PBKDF2: block i of the output is U1 ^ U2 ^ ... ^ Uc,
// U1 the MAC of the salt and i (big-endian), each later U the MAC of the
// one before.
#include "crypt/hmac.h"

#include "crypt/clear_secret.h"

void HmacStart(Hmac* m, const u8* key, i32 keyLength) {
  u8 pad[kSha1BlockSize] = {};
  if (keyLength > kSha1BlockSize) {
    Sha1Start(&m->inner);
    Sha1Update(&m->inner, key, keyLength);
    Sha1Finish(&m->inner, pad);
  } else {
    for (i32 i = 0; i < keyLength; i++) pad[i] = key[i];
  }
  // The inner pad, then the outer one made from it.
  Sha1* hashes[2] = {&m->inner, &m->outer};
  u8 flips[2] = {0x36, 0x36 ^ 0x5c};
  for (int n = 0; n < 2; n++) {
    for (i32 i = 0; i < kSha1BlockSize; i++) pad[i] ^= flips[n];
    Sha1Start(hashes[n]);
    Sha1Update(hashes[n], pad, kSha1BlockSize);
  }
  ClearSecret(pad, sizeof pad);
}

void HmacUpdate(Hmac* m, const u8* bytes, i32 count) { Sha1Update(&m->inner, bytes, count); }

void HmacFinish(Hmac* m, u8* code) {
  u8 innerDigest[kSha1DigestSize];
  Sha1Finish(&m->inner, innerDigest);
  Sha1Update(&m->outer, innerDigest, kSha1DigestSize);
  Sha1Finish(&m->outer, code);
  ClearSecret(innerDigest, sizeof innerDigest);
}

void Pbkdf2HmacSha1(const u8* password, i32 passwordLength, const u8* salt, i32 saltLength,
                    i32 iterations, u8* out, i32 outLength) {
  // The key's pads are hashed once; every MAC starts from a copy.
  Hmac keyed, m;
  HmacStart(&keyed, password, passwordLength);
  u8 u[kSha1DigestSize];
  for (u32 block = 1; outLength > 0; block++) {
    u8 index[4] = {(u8)(block >> 24), (u8)(block >> 16), (u8)(block >> 8), (u8)block};
    i32 take = outLength < kSha1DigestSize ? outLength : kSha1DigestSize;
    for (i32 i = 0; i < take; i++) out[i] = 0;
    for (i32 n = 0; n < iterations; n++) {
      m = keyed;
      if (n == 0) {
        HmacUpdate(&m, salt, saltLength);
        HmacUpdate(&m, index, 4);
      } else {
        HmacUpdate(&m, u, kSha1DigestSize);
      }
      HmacFinish(&m, u);
      for (i32 i = 0; i < take; i++) out[i] ^= u[i];
    }
    out += take;
    outLength -= take;
  }
  ClearSecret(&keyed, sizeof keyed);
  ClearSecret(&m, sizeof m);
  ClearSecret(u, sizeof u);
}
