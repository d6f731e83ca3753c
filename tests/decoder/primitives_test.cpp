// The AES, SHA-1, HMAC and PBKDF2 that the stub carries: the published
// vectors (FIPS-197 appendices, FIPS 180 examples, RFC 2202, RFC 6070),
// then OpenSSL as an oracle on random inputs fed in every chunking, where
// the buffering and padding corners lie.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <random>
#include <string>
#include <vector>

#include "crypt/aes.h"
#include "crypt/hmac.h"
#include "crypt/sha1.h"

namespace {

// Takes two digits at a time. An odd last digit is dropped, because the loop needs i + 1 inside
// the string, and an empty string gives an empty vector.
std::vector<u8> Hex(const std::string& hex) {
  std::vector<u8> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back((u8)std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// Writes the high four bits first and in lower case, so 0x0b becomes "0b" and the result compares
// directly with the expected strings below.
std::string ToHex(const u8* bytes, size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < count; i++) {
    s += digits[bytes[i] >> 4];
    s += digits[bytes[i] & 15];
  }
  return s;
}

std::vector<u8> Bytes(const std::string& text) { return std::vector<u8>(text.begin(), text.end()); }

// Each byte is the low eight bits of one draw. The standard fixes the sequence of mt19937, so a
// test with a constant seed sees the same inputs on every run.
std::vector<u8> Random(std::mt19937& rng, size_t count) {
  std::vector<u8> bytes(count);
  for (u8& b : bytes) b = (u8)rng();
  return bytes;
}

// FIPS-197 appendix C: the plaintext 00112233..ff under the keys 000102...
struct AesVector {
  // In bytes, not bits: 16, 24 or 32.
  int keyLength;
  const char* ciphertext;
};

class AesKnownAnswer : public testing::TestWithParam<AesVector> {};

TEST_P(AesKnownAnswer, EncryptsTheAppendixBlock) {
  std::vector<u8> key(GetParam().keyLength);
  for (size_t i = 0; i < key.size(); i++) key[i] = (u8)i;
  std::vector<u8> block = Hex("00112233445566778899aabbccddeeff");
  AesKey k;
  AesSetKey(&k, key.data(), (i32)key.size());
  // AES runs 10, 12 or 14 rounds for keys of 16, 24 or 32 bytes: 16 / 4 + 6 = 10.
  EXPECT_EQ(k.rounds, GetParam().keyLength / 4 + 6);
  AesEncryptBlock(&k, block.data(), block.data());  // in place
  EXPECT_EQ(ToHex(block.data(), 16), GetParam().ciphertext);
}

INSTANTIATE_TEST_SUITE_P(Fips197, AesKnownAnswer,
                         testing::Values(AesVector{16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
                                         AesVector{24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
                                         AesVector{32, "8ea2b7ca516745bfeafc49904b496089"}),
                         [](const testing::TestParamInfo<AesVector>& info) {
                           // Test name suffixes must be unique and made of letters, digits or
                           // underscores; 24 bytes gives "Key192".
                           return "Key" + std::to_string(info.param.keyLength * 8);
                         });

// FIPS-197 appendix A: the last round key of the 128- and 256-bit
// expansions (the 256-bit schedule has the extra SubWord step).
TEST(AesKeyExpansion, LastRoundKeysOfTheAppendix) {
  struct Row {
    const char* key;
    const char* lastRoundKey;
  } rows[] = {
      {"2b7e151628aed2a6abf7158809cf4f3c", "d014f9a8c9ee2589e13f0cc8b6630ca6"},
      {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", "fe4890d1e6188d0b046df344706c631e"},
  };
  for (const Row& row : rows) {
    std::vector<u8> key = Hex(row.key);
    AesKey k;
    AesSetKey(&k, key.data(), (i32)key.size());
    // Round keys are 16 bytes each and the first one sits at offset 0, so the last starts at 160
    // after 10 rounds and at 224 after 14.
    EXPECT_EQ(ToHex(k.roundKeys + 16 * k.rounds, 16), row.lastRoundKey) << row.key;
  }
}

TEST(AesOracle, AgreesWithOpenSslOnRandomKeysAndBlocks) {
  std::mt19937 rng(197);
  // ECB on a single block is the bare block cipher, which is why no IV is passed below and the
  // result compares directly with AesEncryptBlock.
  const EVP_CIPHER* kinds[] = {EVP_aes_128_ecb(), EVP_aes_192_ecb(), EVP_aes_256_ecb()};
  for (int n = 0; n < 3; n++) {
    for (int trial = 0; trial < 50; trial++) {
      // The key sizes 16, 24 and 32 must stay in step with the order of kinds. The output buffer
      // has a block to spare beyond the 16 bytes compared.
      std::vector<u8> key = Random(rng, 16 + 8 * n), block = Random(rng, 16), theirs(32);
      EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
      int written = 0;
      ASSERT_TRUE(EVP_EncryptInit_ex(ctx, kinds[n], nullptr, key.data(), nullptr));
      // With padding off, one whole block is finished by EVP_EncryptUpdate, so no final call is
      // needed.
      EVP_CIPHER_CTX_set_padding(ctx, 0);
      ASSERT_TRUE(EVP_EncryptUpdate(ctx, theirs.data(), &written, block.data(), 16));
      EVP_CIPHER_CTX_free(ctx);
      AesKey k;
      AesSetKey(&k, key.data(), (i32)key.size());
      u8 ours[16];
      AesEncryptBlock(&k, block.data(), ours);
      ASSERT_EQ(ToHex(ours, 16), ToHex(theirs.data(), 16)) << "key " << ToHex(key.data(), key.size());
    }
  }
}

// Hashes the message in updates of piece bytes, the last one shorter: 100 bytes in pieces of 64 go
// in as 64 and 36. The piece must be at least 1, or the loop would not advance on a message with
// bytes in it. An empty message makes no update at all, going straight from Sha1Start to
// Sha1Finish.
std::string Sha1Hex(const std::vector<u8>& message, size_t piece) {
  Sha1 s;
  Sha1Start(&s);
  for (size_t at = 0; at < message.size(); at += piece)
    Sha1Update(&s, message.data() + at, (i32)std::min(piece, message.size() - at));
  u8 digest[kSha1DigestSize];
  Sha1Finish(&s, digest);
  return ToHex(digest, sizeof digest);
}

TEST(Sha1KnownAnswer, FipsExamples) {
  EXPECT_EQ(Sha1Hex(Bytes("abc"), 3), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // These 56 bytes leave no room in the 64-byte block for the 0x80 marker and the 8-byte length
  // (56 + 9 = 65), so the padding spills into a second block.
  EXPECT_EQ(Sha1Hex(Bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"), 7),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  // 1000 is not a multiple of 64, so successive pieces start at different places in a block.
  EXPECT_EQ(Sha1Hex(std::vector<u8>(1000000, 'a'), 1000), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
  EXPECT_EQ(Sha1Hex({}, 1), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

// Every length up to three blocks, in pieces of 1, 13, 64 and all at once:
// the lengths at which the padding needs a second block (56 to 63) and
// the pieces that cross a block's end.
TEST(Sha1Oracle, EveryLengthAndChunkingAgreesWithOpenSsl) {
  std::mt19937 rng(180);
  for (size_t length = 0; length <= 192; length++) {
    std::vector<u8> message = Random(rng, length);
    u8 theirs[SHA_DIGEST_LENGTH];
    SHA1(message.data(), message.size(), theirs);
    // Using length + 1 hands over the whole message in one update and still keeps the piece above
    // zero when the message is empty.
    for (size_t piece : {(size_t)1, (size_t)13, (size_t)64, length + 1})
      ASSERT_EQ(Sha1Hex(message, piece), ToHex(theirs, sizeof theirs)) << length << " bytes in pieces of " << piece;
  }
}

// Passes the message in a single update; the chunking of SHA-1 itself is covered by the tests
// above.
std::string HmacHex(const std::vector<u8>& key, const std::vector<u8>& message) {
  Hmac m;
  HmacStart(&m, key.data(), (i32)key.size());
  HmacUpdate(&m, message.data(), (i32)message.size());
  u8 code[kSha1DigestSize];
  HmacFinish(&m, code);
  return ToHex(code, sizeof code);
}

TEST(HmacKnownAnswer, Rfc2202Cases) {
  struct Row {
    std::vector<u8> key, message;
    const char* code;
  } rows[] = {
      {std::vector<u8>(20, 0x0b), Bytes("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
      {Bytes("Jefe"), Bytes("what do ya want for nothing?"), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      // A key longer than a block is hashed first.
      {std::vector<u8>(80, 0xaa), Bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
  };
  for (const Row& row : rows) EXPECT_EQ(HmacHex(row.key, row.message), row.code);
}

TEST(HmacOracle, KeysAroundTheBlockSizeAgreeWithOpenSsl) {
  std::mt19937 rng(2104);
  // SHA-1 works in 64-byte blocks: HMAC pads keys of up to 63 bytes with zeros, uses 64 bytes as
  // they are, and first hashes 65 or 200 bytes down to 20.
  for (size_t keyLength : {0, 1, 20, 63, 64, 65, 200}) {
    std::vector<u8> key = Random(rng, keyLength), message = Random(rng, 100);
    u8 theirs[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), (int)key.size(), message.data(), message.size(), theirs, &length);
    EXPECT_EQ(HmacHex(key, message), ToHex(theirs, length)) << keyLength;
  }
}

TEST(Pbkdf2KnownAnswer, Rfc6070Vectors) {
  struct Row {
    // Held as std::string so that size() counts embedded NULs. Those rows must give the length
    // explicitly, since building from a plain literal would stop at the first NUL.
    std::string password, salt;
    int iterations;
    const char* key;
  } rows[] = {
      {"password", "salt", 1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
      {"password", "salt", 2, "ea600e44311f192490414fa62d3027f05da0c066"},
      {"password", "salt", 4096, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
      // A key of more than one block, its last block cut short.
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      // NUL bytes are password and salt bytes like any other.
      {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, "56fa6aa75548099dcc37d7f03425e0c3"},
  };
  for (const Row& row : rows) {
    // The length of the expected hex decides how many bytes are derived: 50 digits ask for 25
    // bytes, a full 20-byte SHA-1 block and 5 bytes of the next, while 32 digits cut the first
    // block to 16.
    std::vector<u8> key(std::string(row.key).size() / 2);
    Pbkdf2HmacSha1((const u8*)row.password.data(), (i32)row.password.size(), (const u8*)row.salt.data(),
                   (i32)row.salt.size(), row.iterations, key.data(), (i32)key.size());
    EXPECT_EQ(ToHex(key.data(), key.size()), row.key) << row.iterations;
  }
}

}  // namespace
