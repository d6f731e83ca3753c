// SHA-1: 64-byte blocks, each expanded to 80 words and folded into the
// five chaining words; the message is padded with 0x80, zeros and its
// length in bits, big-endian.
#include "crypt/sha1.h"

#include <string.h>

namespace {

const u32 kStart[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
const u32 kRoundConstants[4] = {0x5a827999, 0x6ed9eba1, 0x8f1bbcdc, 0xca62c1d6};

inline u32 RotateLeft(u32 w, int n) { return (w << n) | (w >> (32 - n)); }

// The message schedule is kept as a ring of 16 words: word i replaces
// word i - 16 once it is no longer needed.
void HashBlock(u32* h, const u8* block) {
  u32 w[16];
  for (int i = 0; i < 16; i++)
    w[i] = (u32)block[4 * i] << 24 | (u32)block[4 * i + 1] << 16 | (u32)block[4 * i + 2] << 8 | block[4 * i + 3];
  u32 v[5];  // a, b, c, d, e
  for (int i = 0; i < 5; i++) v[i] = h[i];
  for (int i = 0; i < 80; i++) {
    if (i >= 16) w[i & 15] = RotateLeft(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
    u32 b = v[1], c = v[2], d = v[3];
    int round = i / 20;
    u32 f = round == 0 ? (b & c) | (~b & d) : round == 2 ? (b & c) | (b & d) | (c & d) : b ^ c ^ d;
    u32 t = RotateLeft(v[0], 5) + f + v[4] + kRoundConstants[round] + w[i & 15];
    v[4] = d;
    v[3] = c;
    v[2] = RotateLeft(b, 30);
    v[1] = v[0];
    v[0] = t;
  }
  for (int i = 0; i < 5; i++) h[i] += v[i];
}

}  // namespace

void Sha1Start(Sha1* s) {
  memcpy(s->h, kStart, sizeof kStart);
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
