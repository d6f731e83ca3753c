// The traditional cipher's encrypting side, over the engine's key update:
// each byte is XORed with the key stream, and the keys advance with the
// plaintext byte, as the decrypting side advances them.
#include "zip_cipher.h"

#include "crypt/crypt.h"
#include "package/zip_format.h"

void EncryptEntry(const std::string& password, uint32_t crc32, const uint8_t random[11], std::vector<uint8_t>& data) {
  StartKeys(password.c_str());
  std::vector<uint8_t> plain(random, random + kEncryptionHeaderSize - 1);
  plain.push_back((uint8_t)(crc32 >> 24));
  plain.insert(plain.end(), data.begin(), data.end());
  EncryptBuffer(plain.data(), (i32)plain.size());
  data.swap(plain);
}
