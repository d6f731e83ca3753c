// The traditional PKWARE cipher of ZIP entries and its password check.
//
// Format note: the cipher is three 32-bit keys, advanced with every
// plaintext byte by two CRC-32 steps and a linear congruential step. An
// encrypted entry's data starts with a 12-byte encryption header whose
// last byte, decrypted, is the high byte of a check value (the CRC-32, or
// the DOS time for entries whose sizes follow the data).
#include "crypt/crypt.h"

#include "crypt/crc32.h"
#include "package/run_state.h"
#include "package/zip_format.h"

u32 keys[3];

namespace {

// The key-stream byte of key2.
inline u8 KeyStreamByte(u32 key2) {
  u32 t = key2 | 2;
  return (u8)((t * (t ^ 1)) >> 8);
}

// Advances the three keys k with a plaintext byte.
inline void AdvanceKeys(u32* k, u8 plain) {
  k[0] = CrcStep(k[0], plain);
  k[1] = (k[1] + (k[0] & 0xFF)) * 134775813u + 1;
  k[2] = CrcStep(k[2], (u8)(k[1] >> 24));
}

}  // namespace

u8 DecryptByte() { return KeyStreamByte(keys[2]); }

void UpdateKeys(u8 plain) { AdvanceKeys(keys, plain); }

void StartKeys(const char* password) {
  keys[0] = 0x12345678;
  keys[1] = 0x23456789;
  keys[2] = 0x34567890;
  for (const char* p = password; *p; p++) UpdateKeys((u8)*p);
}

void EncryptBuffer(u8* bytes, i32 count) {
  for (i32 i = 0; i < count; i++) {
    u8 plain = bytes[i];
    bytes[i] = (u8)(plain ^ DecryptByte());
    UpdateKeys(plain);
  }
}

void DecryptBuffer(u8* bytes, i32 count) {
  // The keys in locals for the loop: kept in keys, they would be read back
  // from memory after every byte stored through bytes.
  u32 k[3] = {keys[0], keys[1], keys[2]};
  for (i32 i = 0; i < count; i++) {
    u8 plain = (u8)(bytes[i] ^ KeyStreamByte(k[2]));
    AdvanceKeys(k, plain);
    bytes[i] = plain;
  }
  keys[0] = k[0];
  keys[1] = k[1];
  keys[2] = k[2];
}

i32 CheckPassword(const u8* header, u32 check) {
  StartKeys(run.password);
  // Decrypted in a copy: the caller's header stays as read.
  u8 plain[kEncryptionHeaderSize];
  for (i32 i = 0; i < kEncryptionHeaderSize; i++) plain[i] = header[i];
  DecryptBuffer(plain, kEncryptionHeaderSize);
  return plain[kEncryptionHeaderSize - 1] == (u8)(check >> 24);
}
