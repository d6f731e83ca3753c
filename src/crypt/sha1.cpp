// SHA-1: 64-byte blocks, each expanded to 80 words and folded into the
// five chaining words; the message is padded with 0x80, zeros and its
// length in bits, big-endian.
#include "crypt/sha1.h"

namespace {

inline u32 RotateLeft(u32 w, int n) { return (w << n) | (w >> (32 - n)); }

void HashBlock(u32* h, const u8* block) {
  u32 w[80];
  for (int i = 0; i < 16; i++)
    w[i] = (u32)block[4 * i] << 24 | (u32)block[4 * i + 1] << 16 | (u32)block[4 * i + 2] << 8 | block[4 * i + 3];
  for (int i = 16; i < 80; i++) w[i] = RotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  u32 a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  for (int i = 0; i < 80; i++) {
    u32 f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5a827999;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ed9eba1;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8f1bbcdc;
    } else {
      f = b ^ c ^ d;
      k = 0xca62c1d6;
    }
    u32 t = RotateLeft(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = RotateLeft(b, 30);
    b = a;
    a = t;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
}

}  // namespace

void Sha1Start(Sha1* s) {
  s->h[0] = 0x67452301;
  s->h[1] = 0xefcdab89;
  s->h[2] = 0x98badcfe;
  s->h[3] = 0x10325476;
  s->h[4] = 0xc3d2e1f0;
  s->length = 0;
  s->lengthHigh = 0;
}

void Sha1Update(Sha1* s, const u8* bytes, i32 count) {
  i32 used = (i32)(s->length % kSha1BlockSize);
  u32 before = s->length;
  s->length += (u32)count;
  if (s->length < before) s->lengthHigh++;
  while (count > 0) {
    if (used == 0 && count >= kSha1BlockSize) {
      // Whole blocks straight from the caller's bytes.
      HashBlock(s->h, bytes);
      bytes += kSha1BlockSize;
      count -= kSha1BlockSize;
      continue;
    }
    s->block[used++] = *bytes++;
    count--;
    if (used == kSha1BlockSize) {
      HashBlock(s->h, s->block);
      used = 0;
    }
  }
}

void Sha1Finish(Sha1* s, u8* digest) {
  u32 bitsHigh = s->lengthHigh << 3 | s->length >> 29;
  u32 bits = s->length << 3;
  i32 used = (i32)(s->length % kSha1BlockSize);
  s->block[used++] = 0x80;
  if (used > kSha1BlockSize - 8) {
    // No room for the length: it goes in a block of its own.
    while (used < kSha1BlockSize) s->block[used++] = 0;
    HashBlock(s->h, s->block);
    used = 0;
  }
  while (used < kSha1BlockSize - 8) s->block[used++] = 0;
  for (int i = 0; i < 4; i++) {
    s->block[56 + i] = (u8)(bitsHigh >> (24 - 8 * i));
    s->block[60 + i] = (u8)(bits >> (24 - 8 * i));
  }
  HashBlock(s->h, s->block);
  for (int i = 0; i < kSha1DigestSize; i++) digest[i] = (u8)(s->h[i / 4] >> (24 - 8 * (i % 4)));
}
