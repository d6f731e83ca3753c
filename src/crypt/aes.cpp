// AES encryption, written small: the S-box made once, the rest computed.
// The state is four 32-bit columns, row 0 of a column in its low byte, so
// that MixColumns works on a whole column with shifts.
#include "crypt/aes.h"

namespace {

// The S-box, made on first use: in the stub the table would cost more
// bytes than the code that makes it.
u8 sbox[256];

// Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
u8 Multiply(u8 a, u8 b) {
  u8 product = 0;
  for (; b; b >>= 1) {
    if (b & 1) product ^= a;
    a = (u8)(a << 1 ^ (a & 0x80 ? 0x1b : 0));
  }
  return product;
}

// Element x of the S-box: the multiplicative inverse of x (x^254; 0 for
// 0), then the affine transformation: the inverse XOR its rotations left
// by one to four bits, XOR 0x63.
void MakeSbox() {
  for (int x = 0; x < 256; x++) {
    u8 inverse = 1;
    for (int i = 0; i < 254; i++) inverse = Multiply(inverse, (u8)x);
    u8 s = inverse;
    u8 rotated = inverse;
    for (int i = 0; i < 4; i++) {
      rotated = (u8)(rotated << 1 | rotated >> 7);
      s ^= rotated;
    }
    sbox[x] = (u8)(s ^ 0x63);
  }
}

// Multiplication by x in GF(2^8) of each of the four bytes of w.
inline u32 Times2(u32 w) { return ((w & 0x7f7f7f7fu) << 1) ^ (((w >> 7) & 0x01010101u) * 0x1b); }

// w rotated right by n bits: byte i of the result is byte i + n/8 of w.
inline u32 RotateRight(u32 w, int n) { return (w >> n) | (w << (32 - n)); }

inline u32 LoadColumn(const u8* p) { return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24; }

}  // namespace

void AesSetKey(AesKey* k, const u8* key, i32 keyLength) {
  if (sbox[0] != 0x63) MakeSbox();
  k->rounds = keyLength / 4 + 6;
  u8* w = k->roundKeys;
  for (i32 i = 0; i < keyLength; i++) w[i] = key[i];
  u8 rcon = 1;
  for (i32 i = keyLength; i < kAesBlockSize * (k->rounds + 1); i += 4) {
    // Word i/4 from the word before it: RotWord, SubWord and the round
    // constant at the start of each key's length, SubWord alone half-way
    // through a 256-bit key's.
    u8* t = w + i;
    for (int j = 0; j < 4; j++) t[j] = t[j - 4];
    if (i % keyLength == 0) {
      u8 first = t[0];
      for (int j = 0; j < 3; j++) t[j] = t[j + 1];
      t[3] = first;
    }
    if (i % keyLength == 0 || (keyLength == 32 && i % keyLength == 16))
      for (int j = 0; j < 4; j++) t[j] = sbox[t[j]];
    if (i % keyLength == 0) {
      t[0] ^= rcon;
      rcon = (u8)(rcon << 1 ^ (rcon & 0x80 ? 0x1b : 0));
    }
    for (int j = 0; j < 4; j++) t[j] ^= t[j - keyLength];
  }
}

void AesEncryptBlock(const AesKey* k, const u8* in, u8* out) {
  const u8* rk = k->roundKeys;
  u32 s[4];
  for (int c = 0; c < 4; c++) s[c] = LoadColumn(in + 4 * c) ^ LoadColumn(rk + 4 * c);
  for (i32 round = 1; round <= k->rounds; round++) {
    rk += kAesBlockSize;
    u32 t[4];
    for (int c = 0; c < 4; c++) {
      // SubBytes and ShiftRows: row r of column c comes from column c + r.
      u32 m = (u32)sbox[s[c] & 0xFF] | (u32)sbox[s[(c + 1) & 3] >> 8 & 0xFF] << 8 |
              (u32)sbox[s[(c + 2) & 3] >> 16 & 0xFF] << 16 | (u32)sbox[s[(c + 3) & 3] >> 24] << 24;
      // MixColumns, but for the last round: byte i becomes
      // 2*a[i] ^ 3*a[i+1] ^ a[i+2] ^ a[i+3].
      if (round != k->rounds) {
        u32 next = RotateRight(m, 8);
        m = Times2(m ^ next) ^ next ^ RotateRight(m, 16) ^ RotateRight(m, 24);
      }
      t[c] = m ^ LoadColumn(rk + 4 * c);
    }
    for (int c = 0; c < 4; c++) s[c] = t[c];
  }
  for (int c = 0; c < 4; c++)
    for (int r = 0; r < 4; r++) out[4 * c + r] = (u8)(s[c] >> 8 * r);
}
