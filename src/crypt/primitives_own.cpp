// The primitives over this folder's AES, SHA-1 and HMAC: small code for
// the stub.
#include "crypt/primitives.h"

#include "crypt/aes.h"
#include "crypt/clear_secret.h"
#include "crypt/hmac.h"

namespace {
AesKey cipherKey;  // the entry's expanded AES key
Hmac mac;          // the entry's MAC in progress
}  // namespace

void DeriveKey(const u8* password, i32 passwordLength, const u8* salt, i32 saltLength, i32 iterations,
               u8* out, i32 outLength) {
  Pbkdf2HmacSha1(password, passwordLength, salt, saltLength, iterations, out, outLength);
}

void SetCipherKey(const u8* key, i32 keyLength) { AesSetKey(&cipherKey, key, keyLength); }

void EncryptBlocks(u8* blocks, i32 count) {
  for (i32 i = 0; i < count; i++) AesEncryptBlock(&cipherKey, blocks + i * kAesBlockSize, blocks + i * kAesBlockSize);
}

void StartMac(const u8* key, i32 keyLength) { HmacStart(&mac, key, keyLength); }

void UpdateMac(const u8* bytes, i32 count) { HmacUpdate(&mac, bytes, count); }

void FinishMac(u8* code) { HmacFinish(&mac, code); }

void ClearPrimitives() {
  ClearSecret(&cipherKey, sizeof cipherKey);
  ClearSecret(&mac, sizeof mac);
}
