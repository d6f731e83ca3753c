// The traditional cipher's encrypting side, over the engine's key update:
// each byte is XORed with the key stream, and the keys advance with the
// plaintext byte, as the decrypting side advances them.
#include "zip_cipher.h"

#include <algorithm>

#include "crypt/crypt.h"
#include "crypt/winzip_aes.h"
#include "package/zip_format.h"

void EncryptEntry(const std::string& password, uint32_t crc32, const uint8_t random[11], std::vector<uint8_t>& data) {
  StartKeys(password.c_str());
  std::vector<uint8_t> plain(random, random + kEncryptionHeaderSize - 1);
  plain.push_back((uint8_t)(crc32 >> 24));
  plain.insert(plain.end(), data.begin(), data.end());
  EncryptBuffer(plain.data(), (i32)plain.size());
  data.swap(plain);
}

void EncryptAesEntry(const std::string& password, uint8_t strength, const uint8_t* salt, std::vector<uint8_t>& data) {
  const int saltLength = AesSaltLength(strength);
  std::vector<uint8_t> framed(salt, salt + saltLength);
  framed.resize(saltLength + kAesVerifierSize);
  StartAesEntry(strength, salt, (const uint8_t*)password.data(), (int)password.size(), &framed[saltLength]);
  // The cipher takes i32 counts: pieces well below that.
  const size_t kPiece = 1 << 20;
  for (size_t at = 0; at < data.size(); at += kPiece)
    EncryptAesBuffer(data.data() + at, (int)std::min(kPiece, data.size() - at));
  framed.insert(framed.end(), data.begin(), data.end());
  framed.resize(framed.size() + kAesCodeSize);
  FinishAesCode(&framed[framed.size() - kAesCodeSize]);
  ClearAesEntry();
  data.swap(framed);
}
