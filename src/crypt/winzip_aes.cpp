// WinZip AES over the primitives.
//
// Format note: the counter is a 16-byte little-endian number starting at
// 1, encrypted for each 16 bytes of data, its key stream running on over
// the entry's pieces; the HMAC covers the encrypted bytes, so reading
// authenticates before decrypting and writing after encrypting.
#include "crypt/winzip_aes.h"

#include "crypt/clear_secret.h"
#include "crypt/primitives.h"
#include "package/zip_format.h"

namespace {

const i32 kStreamBlocks = 16;  // key stream made a run of blocks at a time
const i32 kStreamSize = kStreamBlocks * 16;

u8 counter[16];          // the last counter value used
u8 stream[kStreamSize];  // key stream
i32 streamUsed;          // bytes of stream already used

void MakeStream() {
  for (i32 b = 0; b < kStreamBlocks; b++) {
    for (i32 i = 0; i < 16 && ++counter[i] == 0; i++) {
    }
    for (i32 i = 0; i < 16; i++) stream[b * 16 + i] = counter[i];
  }
  EncryptBlocks(stream, kStreamBlocks);
  streamUsed = 0;
}

void ApplyStream(u8* bytes, i32 count) {
  for (i32 i = 0; i < count; i++) {
    if (streamUsed == kStreamSize) MakeStream();
    bytes[i] ^= stream[streamUsed++];
  }
}

}  // namespace

int ReadAesField(const u8* extra, int extraLength, AesField* field) {
  for (int at = 0; at + kExtraBlockHeaderSize <= extraLength;) {
    u16 tag = ReadLe16(extra + at);
    int size = ReadLe16(extra + at + 2);
    at += kExtraBlockHeaderSize;
    if (size > extraLength - at) return 0;   // a block cut short ends the field
    const u8* block = extra + at;
    if (tag == kAesFieldTag && size >= kAesFieldSize) {
      field->version = ReadLe16(block + kAesFieldVersion);
      field->strength = block[kAesFieldStrength];
      field->method = ReadLe16(block + kAesFieldMethod);
      return block[kAesFieldVendor] == 'A' && block[kAesFieldVendor + 1] == 'E' && field->version >= 1 &&
             field->version <= 2 && field->strength >= 1 && field->strength <= 3;
    }
    at += size;
  }
  return 0;
}

void StartAesEntry(u8 strength, const u8* salt, const u8* password, i32 passwordLength, u8* verifier) {
  i32 keyLength = AesKeyLength(strength);
  u8 keys[2 * 32 + kAesVerifierSize];
  DeriveKey(password, passwordLength, salt, AesSaltLength(strength), kAesIterations, keys,
            2 * keyLength + kAesVerifierSize);
  SetCipherKey(keys, keyLength);
  StartMac(keys + keyLength, keyLength);
  verifier[0] = keys[2 * keyLength];
  verifier[1] = keys[2 * keyLength + 1];
  ClearSecret(keys, sizeof keys);
  for (i32 i = 0; i < 16; i++) counter[i] = 0;
  streamUsed = kStreamSize;
}

void DecryptAesBuffer(u8* bytes, i32 count) {
  UpdateMac(bytes, count);
  ApplyStream(bytes, count);
}

void EncryptAesBuffer(u8* bytes, i32 count) {
  ApplyStream(bytes, count);
  UpdateMac(bytes, count);
}

void FinishAesCode(u8* code) {
  u8 full[20];
  FinishMac(full);
  for (i32 i = 0; i < kAesCodeSize; i++) code[i] = full[i];
  ClearSecret(full, sizeof full);
}

i32 AesCodeMatches(const u8* stored) {
  u8 code[kAesCodeSize];
  FinishAesCode(code);
  u8 differ = 0;
  for (i32 i = 0; i < kAesCodeSize; i++) differ |= (u8)(code[i] ^ stored[i]);
  return differ == 0;
}

void ClearAesEntry() {
  ClearPrimitives();
  ClearSecret(counter, sizeof counter);
  ClearSecret(stream, sizeof stream);
  streamUsed = kStreamSize;
}
