// The primitives over OpenSSL's libcrypto: AES-ECB over whole runs of
// counter blocks, HMAC-SHA1 through its MAC interface, and PBKDF2 on
// SHA-1's block function, all using the processor's instructions where it
// has them. A failure of libcrypto (no memory) ends the program: the
// results are not to be trusted.
#include "crypt/primitives.h"

// SHA1_Transform, the block function alone, is kept by OpenSSL 3 among
// the interfaces it calls deprecated.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/sha.h>

#include <cstring>

#include <cstdio>
#include <cstdlib>

namespace {

EVP_CIPHER_CTX* cipher;  // the entry's AES key, made on first use
EVP_MAC* hmac;           // HMAC, fetched on first use
EVP_MAC_CTX* mac;        // the entry's MAC in progress

void Check(int ok) {
  if (ok) return;
  std::fputs("libcrypto failed\n", stderr);
  std::abort();
}

// The digest words of a SHA-1 state, big-endian, as its digest.
void PutDigest(const SHA_CTX& c, u8* digest) {
  const SHA_LONG h[5] = {c.h0, c.h1, c.h2, c.h3, c.h4};
  for (int i = 0; i < 5; i++) {
    digest[4 * i] = (u8)(h[i] >> 24);
    digest[4 * i + 1] = (u8)(h[i] >> 16);
    digest[4 * i + 2] = (u8)(h[i] >> 8);
    digest[4 * i + 3] = (u8)h[i];
  }
}

// Sets c's chaining value to that of from: all the block function uses.
void StartFrom(SHA_CTX& c, const SHA_CTX& from) {
  c.h0 = from.h0;
  c.h1 = from.h1;
  c.h2 = from.h2;
  c.h3 = from.h3;
  c.h4 = from.h4;
}

}  // namespace

// PBKDF2-HMAC-SHA1 on SHA-1's block function: the hashes of the key's two
// pads are taken once, and each later iteration's MAC is two calls of the
// block function on one padded block (a 20-byte message behind a 64-byte
// pad is 84 bytes, 672 bits). The output's blocks are independent chains,
// run side by side so that the processor overlaps them. (libcrypto's own
// PBKDF2 copies whole MAC contexts at every iteration, at several times
// the cost.)
void DeriveKey(const u8* password, i32 passwordLength, const u8* salt, i32 saltLength, i32 iterations,
               u8* out, i32 outLength) {
  const int kMaxChains = 4;   // WinZip AES-256 takes 66 bytes: four blocks
  u8 pad[64] = {};
  if (passwordLength > 64)
    SHA1(password, (size_t)passwordLength, pad);
  else
    std::memcpy(pad, password, (size_t)passwordLength);
  SHA_CTX inner, outer, c[kMaxChains];
  for (u8& b : pad) b ^= 0x36;
  SHA1_Init(&inner);
  SHA1_Update(&inner, pad, 64);
  for (u8& b : pad) b ^= 0x36 ^ 0x5c;
  SHA1_Init(&outer);
  SHA1_Update(&outer, pad, 64);
  u8 block[kMaxChains][64] = {}, u[kMaxChains][20], sum[kMaxChains][20];
  u32 index = 1;
  while (outLength > 0) {
    int chains = 0;
    for (; chains < kMaxChains && chains * 20 < outLength; chains++, index++) {
      const u8 count[4] = {(u8)(index >> 24), (u8)(index >> 16), (u8)(index >> 8), (u8)index};
      SHA_CTX& m = c[chains];
      m = inner;
      SHA1_Update(&m, salt, (size_t)saltLength);
      SHA1_Update(&m, count, 4);
      SHA1_Final(u[chains], &m);
      m = outer;
      SHA1_Update(&m, u[chains], 20);
      SHA1_Final(u[chains], &m);
      std::memcpy(sum[chains], u[chains], 20);
      block[chains][20] = 0x80;
      block[chains][62] = 672 >> 8;
      block[chains][63] = 672 & 0xFF;
    }
    for (i32 n = 1; n < iterations; n++) {
      for (int k = 0; k < chains; k++) {
        std::memcpy(block[k], u[k], 20);
        StartFrom(c[k], inner);
        SHA1_Transform(&c[k], block[k]);
        PutDigest(c[k], block[k]);
      }
      for (int k = 0; k < chains; k++) {
        StartFrom(c[k], outer);
        SHA1_Transform(&c[k], block[k]);
        PutDigest(c[k], u[k]);
        for (int i = 0; i < 20; i++) sum[k][i] ^= u[k][i];
      }
    }
    for (int k = 0; k < chains; k++) {
      i32 take = outLength < 20 ? outLength : 20;
      std::memcpy(out, sum[k], (size_t)take);
      out += take;
      outLength -= take;
    }
  }
  OPENSSL_cleanse(pad, sizeof pad);
  OPENSSL_cleanse(block, sizeof block);
  OPENSSL_cleanse(u, sizeof u);
  OPENSSL_cleanse(sum, sizeof sum);
  OPENSSL_cleanse(&inner, sizeof inner);
  OPENSSL_cleanse(&outer, sizeof outer);
  OPENSSL_cleanse(c, sizeof c);
}

void SetKeys(const u8* keys, i32 keyLength) {
  if (!cipher) Check((cipher = EVP_CIPHER_CTX_new()) != nullptr);
  const EVP_CIPHER* kind = keyLength == 16 ? EVP_aes_128_ecb() : keyLength == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
  Check(EVP_EncryptInit_ex(cipher, kind, nullptr, keys, nullptr));
  Check(EVP_CIPHER_CTX_set_padding(cipher, 0));
  if (!hmac) Check((hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr)) != nullptr);
  EVP_MAC_CTX_free(mac);
  Check((mac = EVP_MAC_CTX_new(hmac)) != nullptr);
  char digest[] = "SHA1";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digest, 0), OSSL_PARAM_construct_end()};
  Check(EVP_MAC_init(mac, keys + keyLength, (size_t)keyLength, params));
}

void EncryptBlocks(u8* blocks, i32 count) {
  int written = 0;
  Check(EVP_EncryptUpdate(cipher, blocks, &written, blocks, count * 16));
}

void UpdateMac(const u8* bytes, i32 count) { Check(EVP_MAC_update(mac, bytes, (size_t)count)); }

void FinishMac(u8* code) {
  size_t written = 0;
  Check(EVP_MAC_final(mac, code, &written, 20));
}

void ClearPrimitives() {
  // libcrypto cleanses key schedules and MAC states as it frees them.
  EVP_CIPHER_CTX_free(cipher);
  cipher = nullptr;
  EVP_MAC_CTX_free(mac);
  mac = nullptr;
}
