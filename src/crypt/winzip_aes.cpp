// WinZip AES over the primitives.
//
// Format note: the counter is a 16-byte little-endian number starting at
// 1, encrypted for each 16 bytes of data, its key stream running on over
// the entry's pieces; the HMAC covers the encrypted bytes, so reading
// authenticates before decrypting and writing after encrypting.
#include "crypt/winzip_aes.h"

#include <string.h>

#include "crypt/clear_secret.h"
#include "crypt/primitives.h"
#include "package/zip_format.h"

namespace {

const i32 kStreamBlocks = 16;  // key stream made a run of blocks at a time
const i32 kStreamSize = kStreamBlocks * 16;

// The counter mode's state, cleared as a whole.
struct CounterMode {
  u8 counter[16];          // the last counter value used
  u8 stream[kStreamSize];  // key stream
  i32 streamUsed;          // bytes of stream already used
} ctr;

void MakeStream() {
  for (i32 b = 0; b < kStreamBlocks; b++) {
    for (i32 i = 0; i < 16 && ++ctr.counter[i] == 0; i++) {
    }
    memcpy(ctr.stream + b * 16, ctr.counter, 16);
  }
  EncryptBlocks(ctr.stream, kStreamBlocks);
  ctr.streamUsed = 0;
}

void ApplyStream(u8* bytes, i32 count) {
  for (i32 i = 0; i < count; i++) {
    if (ctr.streamUsed == kStreamSize) MakeStream();
    bytes[i] ^= ctr.stream[ctr.streamUsed++];
  }
}

}  // namespace

int ReadAesField(const u8* extra, int extraLength, AesField* field) {
  // Block by block; one cut short by the field's end is not read.
  for (int at = 0; at + kExtraBlockHeaderSize + kAesFieldSize <= extraLength;
       at += kExtraBlockHeaderSize + ReadLe16(extra + at + 2)) {
    const u8* block = extra + at + kExtraBlockHeaderSize;
    if (ReadLe16(extra + at) != kAesFieldTag || ReadLe16(extra + at + 2) < kAesFieldSize) continue;
    field->version = ReadLe16(block + kAesFieldVersion);
    field->strength = block[kAesFieldStrength];
    field->method = ReadLe16(block + kAesFieldMethod);
    return block[kAesFieldVendor] == 'A' && block[kAesFieldVendor + 1] == 'E' && field->version >= 1 &&
           field->version <= 2 && field->strength >= 1 && field->strength <= 3;
  }
  return 0;
}

void StartAesEntry(u8 strength, const u8* salt, const u8* password, i32 passwordLength, u8* verifier) {
  i32 keyLength = AesKeyLength(strength);
  u8 keys[2 * 32 + kAesVerifierSize];
  DeriveKey(password, passwordLength, salt, AesSaltLength(strength), kAesIterations, keys,
            2 * keyLength + kAesVerifierSize);
  SetKeys(keys, keyLength);
  verifier[0] = keys[2 * keyLength];
  verifier[1] = keys[2 * keyLength + 1];
  ClearSecret(keys, sizeof keys);
  ClearSecret(&ctr, sizeof ctr);
  ctr.streamUsed = kStreamSize;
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
  u8 code[20];
  FinishMac(code);
  u8 differ = 0;
  for (i32 i = 0; i < kAesCodeSize; i++) differ |= (u8)(code[i] ^ stored[i]);
  return differ == 0;
}

void ClearAesEntry() {
  ClearPrimitives();
  ClearSecret(&ctr, sizeof ctr);
  ctr.streamUsed = kStreamSize;
}
