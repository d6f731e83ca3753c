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

u8 DecryptByte() {
  u32 t = keys[2] | 2;
  return (u8)((t * (t ^ 1)) >> 8);
}

void UpdateKeys(u8 plain) {
  keys[0] = CrcStep(keys[0], plain);
  keys[1] = (keys[1] + (keys[0] & 0xFF)) * 134775813u + 1;
  keys[2] = CrcStep(keys[2], (u8)(keys[1] >> 24));
}

void DecryptBuffer(u8* bytes, i32 count) {
  for (i32 i = 0; i < count; i++) {
    u8 plain = (u8)(bytes[i] ^ DecryptByte());
    UpdateKeys(plain);
    bytes[i] = plain;
  }
}

i32 CheckPassword(const u8* header, u32 check) {
  keys[0] = 0x12345678;
  keys[1] = 0x23456789;
  keys[2] = 0x34567890;
  for (const char* p = run.password; *p; p++) UpdateKeys((u8)*p);
  // Decrypted in a copy: the caller's header stays as read.
  u8 plain[kEncryptionHeaderSize];
  for (i32 i = 0; i < kEncryptionHeaderSize; i++) plain[i] = header[i];
  DecryptBuffer(plain, kEncryptionHeaderSize);
  return plain[kEncryptionHeaderSize - 1] == (u8)(check >> 24);
}
