// The primitives over this folder's AES, SHA-1 and HMAC: small code for
// the stub.
#include "crypt/primitives.h"

#include "crypt/aes.h"
#include "crypt/clear_secret.h"
#include "crypt/hmac.h"

namespace {
// The entry's keys, cleared as a whole.
struct Keys {
  AesKey cipherKey;  // the expanded AES key
  Hmac mac;          // the MAC in progress
} entry;
}  // namespace

void DeriveKey(const u8* password, i32 passwordLength, const u8* salt, i32 saltLength, i32 iterations,
               u8* out, i32 outLength) {
  Pbkdf2HmacSha1(password, passwordLength, salt, saltLength, iterations, out, outLength);
}

void SetKeys(const u8* keys, i32 keyLength) {
  AesSetKey(&entry.cipherKey, keys, keyLength);
  HmacStart(&entry.mac, keys + keyLength, keyLength);
}

void EncryptBlocks(u8* blocks, i32 count) {
  for (i32 i = 0; i < count; i++)
    AesEncryptBlock(&entry.cipherKey, blocks + i * kAesBlockSize, blocks + i * kAesBlockSize);
}

void UpdateMac(const u8* bytes, i32 count) { HmacUpdate(&entry.mac, bytes, count); }

void FinishMac(u8* code) { HmacFinish(&entry.mac, code); }

void ClearPrimitives() { ClearSecret(&entry, sizeof entry); }
