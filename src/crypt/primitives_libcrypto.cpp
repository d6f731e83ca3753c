// The primitives over OpenSSL's libcrypto: AES-ECB over whole runs of
// counter blocks and HMAC-SHA1 through its MAC interface, both using the
// processor's instructions where it has them. A failure of libcrypto
// (no memory) ends the program: the results are not to be trusted.
#include "crypt/primitives.h"

#include <openssl/evp.h>
#include <openssl/params.h>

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

}  // namespace

void DeriveKey(const u8* password, i32 passwordLength, const u8* salt, i32 saltLength, i32 iterations,
               u8* out, i32 outLength) {
  Check(PKCS5_PBKDF2_HMAC_SHA1((const char*)password, passwordLength, salt, saltLength, iterations, outLength,
                               out));
}

void SetCipherKey(const u8* key, i32 keyLength) {
  if (!cipher) Check((cipher = EVP_CIPHER_CTX_new()) != nullptr);
  const EVP_CIPHER* kind = keyLength == 16 ? EVP_aes_128_ecb() : keyLength == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
  Check(EVP_EncryptInit_ex(cipher, kind, nullptr, key, nullptr));
  Check(EVP_CIPHER_CTX_set_padding(cipher, 0));
}

void EncryptBlocks(u8* blocks, i32 count) {
  int written = 0;
  Check(EVP_EncryptUpdate(cipher, blocks, &written, blocks, count * 16));
}

void StartMac(const u8* key, i32 keyLength) {
  if (!hmac) Check((hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr)) != nullptr);
  EVP_MAC_CTX_free(mac);
  Check((mac = EVP_MAC_CTX_new(hmac)) != nullptr);
  char digest[] = "SHA1";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digest, 0), OSSL_PARAM_construct_end()};
  Check(EVP_MAC_init(mac, key, (size_t)keyLength, params));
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
