// The traditional cipher's encrypting side, over the engine's key update:
// each byte is XORed with the key stream, and the keys advance with the
// plaintext byte, as the decrypting side advances them.
#include "zip_cipher.h"

#include <algorithm>

#include "crypt/crypt.h"
#include "crypt/winzip_aes.h"
#include "package/zip_format.h"

std::vector<uint8_t> StartEntryCipher(const std::string& password, uint8_t aesStrength, uint32_t crc32,
                                      const uint8_t* random) {
  if (aesStrength == 0) {
    StartKeys(password.c_str());
    std::vector<uint8_t> header(random, random + kEncryptionHeaderSize - 1);
    header.push_back((uint8_t)(crc32 >> 24));
    EncryptBuffer(header.data(), (i32)header.size());
    return header;
  }
  const int saltLength = AesSaltLength(aesStrength);
  std::vector<uint8_t> framed(random, random + saltLength);
  framed.resize(saltLength + kAesVerifierSize);
  StartAesEntry(aesStrength, random, (const uint8_t*)password.data(), (int)password.size(), &framed[saltLength]);
  return framed;
}

void EncryptEntryBytes(uint8_t aesStrength, uint8_t* bytes, size_t count) {
  // The ciphers take i32 counts: pieces well below that.
  const size_t kPiece = 1 << 20;
  for (size_t at = 0; at < count; at += kPiece) {
    i32 n = (i32)std::min(kPiece, count - at);
    if (aesStrength) EncryptAesBuffer(bytes + at, n);
    else EncryptBuffer(bytes + at, n);
  }
}

std::vector<uint8_t> FinishEntryCipher(uint8_t aesStrength) {
  if (aesStrength == 0) return {};
  std::vector<uint8_t> code(kAesCodeSize);
  FinishAesCode(code.data());
  ClearAesEntry();
  return code;
}

namespace {

// data framed and encrypted whole.
void EncryptWhole(const std::string& password, uint8_t aesStrength, uint32_t crc32, const uint8_t* random,
                  std::vector<uint8_t>& data) {
  std::vector<uint8_t> framed = StartEntryCipher(password, aesStrength, crc32, random);
  EncryptEntryBytes(aesStrength, data.data(), data.size());
  framed.insert(framed.end(), data.begin(), data.end());
  std::vector<uint8_t> tail = FinishEntryCipher(aesStrength);
  framed.insert(framed.end(), tail.begin(), tail.end());
  data.swap(framed);
}

}  // namespace

void EncryptEntry(const std::string& password, uint32_t crc32, const uint8_t random[11], std::vector<uint8_t>& data) {
  EncryptWhole(password, 0, crc32, random, data);
}

void EncryptAesEntry(const std::string& password, uint8_t strength, const uint8_t* salt, std::vector<uint8_t>& data) {
  EncryptWhole(password, strength, 0, salt, data);
}
