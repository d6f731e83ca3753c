// WinZip AES entries made by 7-Zip and bsdtar at test time, with each key
// strength and an ASCII and a non-ASCII password: the verifier, the
// decryption in pieces of every kind, the authentication code, and the
// faults the code must catch. Built twice: over the stub's own primitives
// and over libcrypto's.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "crypt/primitives.h"
#include "crypt/winzip_aes.h"
#include "package/zip_format.h"
#include "same_bytes.h"
#include "support/seven_zip.h"

namespace {

// The first entry of an archive, as its central record and extra field
// describe it.
struct AesEntry {
  u16 method;        // 99
  u16 version;       // 1 (AE-1) or 2 (AE-2)
  u8 strength;       // 1, 2, 3
  u16 realMethod;    // stored or deflated
  u32 crc;           // zero in AE-2
  std::string salt, verifier, data, code;
};

AesEntry FirstEntry(const std::string& zip) {
  AesEntry e = {};
  if (zip.size() < (size_t)kEndRecordSize) {
    ADD_FAILURE() << "no archive";
    return e;
  }
  const u8* z = (const u8*)zip.data();
  const u8* end = z + zip.size() - kEndRecordSize;  // archives without a comment
  const u8* c = z + ReadLe32(end + kEndDirectoryOffset);
  e.method = ReadLe16(c + kCentralMethod);
  e.crc = ReadLe32(c + kCentralCrc);
  u32 size = ReadLe32(c + kCentralCompressedSize);
  const u8* extra = c + kCentralHeaderSize + ReadLe16(c + kCentralNameLength);
  const u8* extraEnd = extra + ReadLe16(c + kCentralExtraLength);
  for (const u8* p = extra; p + 4 <= extraEnd; p += 4 + ReadLe16(p + 2)) {
    if (ReadLe16(p) != 0x9901) continue;
    e.version = ReadLe16(p + 4);
    e.strength = p[8];
    e.realMethod = ReadLe16(p + 9);
  }
  const u8* local = z + ReadLe32(c + kCentralLocalHeaderOffset);
  size_t at = (local - z) + kLocalHeaderSize + ReadLe16(local + kLocalNameLength) +
              ReadLe16(local + kLocalExtraLength);
  size_t salt = e.strength ? AesSaltLength(e.strength) : 0;
  if (!e.strength || size < salt + kAesVerifierSize + kAesCodeSize) {
    ADD_FAILURE() << "no AES entry";
    return e;
  }
  e.salt = zip.substr(at, salt);
  e.verifier = zip.substr(at + salt, kAesVerifierSize);
  e.data = zip.substr(at + salt + kAesVerifierSize, size - salt - kAesVerifierSize - kAesCodeSize);
  e.code = zip.substr(at + size - kAesCodeSize, kAesCodeSize);
  return e;
}

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// An archive of one file, made by the given command (with {zip} and
// {file} in it) in a scratch folder.
std::string MakeArchive(const std::string& command, const std::string& content) {
  char dir[] = "/tmp/ksfx-aes-XXXXXX";
  EXPECT_NE(mkdtemp(dir), nullptr);
  std::ofstream(std::string(dir) + "/file.txt", std::ios::binary) << content;
  std::string cmd = command;
  cmd.replace(cmd.find("{zip}"), 5, "out.zip");
  cmd.replace(cmd.find("{file}"), 6, "file.txt");
  EXPECT_EQ(system(("cd " + std::string(dir) + " && " + cmd + " >/dev/null 2>&1").c_str()), 0) << cmd;
  std::string zip = ReadAll(std::string(dir) + "/out.zip");
  system(("rm -rf " + std::string(dir)).c_str());
  return zip;
}

std::string Content() {
  std::string s;
  std::mt19937 rng(99);
  while (s.size() < 100000) s += "record " + std::to_string(rng() % 100000) + " of the entry\n";
  return s;
}

// The verifier that a password gives for the entry; the cipher then
// stands at the entry's first data byte.
std::string Verifier(const AesEntry& e, const std::string& password) {
  u8 verifier[kAesVerifierSize];
  StartAesEntry(e.strength, (const u8*)e.salt.data(), (const u8*)password.data(), (i32)password.size(), verifier);
  return std::string((const char*)verifier, kAesVerifierSize);
}

// The entry's data decrypted in pieces of the given size, and whether its
// code matched.
std::string Decrypt(const AesEntry& e, const std::string& password, size_t piece, bool* authentic) {
  EXPECT_EQ(Verifier(e, password), e.verifier);
  std::string plain = e.data;
  for (size_t at = 0; at < plain.size(); at += piece)
    DecryptAesBuffer((u8*)&plain[at], (i32)std::min(piece, plain.size() - at));
  *authentic = AesCodeMatches((const u8*)e.code.data()) == 1;
  ClearAesEntry();
  return plain;
}

std::string Uncompress(const AesEntry& e, const std::string& data) {
  if (e.realMethod == kMethodStored) return data;
  z_stream z = {};
  inflateInit2(&z, -15);
  std::string out(1 << 20, '\0');
  z.next_in = (Bytef*)data.data();
  z.avail_in = (uInt)data.size();
  z.next_out = (Bytef*)&out[0];
  z.avail_out = (uInt)out.size();
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

struct Producer {
  const char* what;
  std::string command;  // {zip}, {file}
  std::string password;
  u8 strength;
  u16 version;
};

class AesArchives : public testing::TestWithParam<Producer> {};

TEST_P(AesArchives, RightPasswordDecryptsAndAuthenticatesInAnyPieces) {
  const Producer& p = GetParam();
  std::string content = Content();
  AesEntry e = FirstEntry(MakeArchive(p.command, content));
  ASSERT_EQ(e.method, kMethodAes);
  ASSERT_EQ(e.strength, p.strength);
  ASSERT_EQ(e.version, p.version);
  // One byte at a time, pieces across the 16-byte blocks and the key
  // stream's runs, and the whole at once.
  for (size_t piece : {(size_t)1, (size_t)15, (size_t)17, (size_t)257, (size_t)4096, e.data.size()}) {
    bool authentic = false;
    std::string plain = Uncompress(e, Decrypt(e, p.password, piece, &authentic));
    EXPECT_TRUE(authentic) << piece;
    EXPECT_TRUE(SameBytes(plain, content)) << piece;
    // AE-1 keeps the CRC-32; AE-2 leaves it zero.
    u32 expected = p.version == 1 ? (u32)crc32(0, (const Bytef*)plain.data(), (uInt)plain.size()) : 0;
    EXPECT_EQ(e.crc, expected) << piece;
  }
}

// A changed byte anywhere in the data or the code fails the code; so does
// data cut short.
TEST_P(AesArchives, ChangedDataOrCodeFailsTheCode) {
  const Producer& p = GetParam();
  AesEntry e = FirstEntry(MakeArchive(p.command, Content()));
  struct Fault {
    const char* what;
    std::string AesEntry::*field;
    size_t at;
  } faults[] = {{"first data byte", &AesEntry::data, 0},
                {"middle data byte", &AesEntry::data, e.data.size() / 2},
                {"last data byte", &AesEntry::data, e.data.size() - 1},
                {"first code byte", &AesEntry::code, 0},
                {"last code byte", &AesEntry::code, kAesCodeSize - 1}};
  for (const Fault& f : faults) {
    AesEntry changed = e;
    (changed.*f.field)[f.at] ^= 0x01;
    bool authentic = true;
    Decrypt(changed, p.password, 4096, &authentic);
    EXPECT_FALSE(authentic) << f.what;
  }
  AesEntry shortened = e;
  shortened.data.pop_back();
  bool authentic = true;
  Decrypt(shortened, p.password, 4096, &authentic);
  EXPECT_FALSE(authentic) << "data cut short";
}

// The verifier is two bytes: about one wrong password in 65,536 passes.
TEST_P(AesArchives, WrongPasswordsFailTheVerifier) {
  const Producer& p = GetParam();
  AesEntry e = FirstEntry(MakeArchive(p.command, "short"));
  int passed = 0;
  for (int i = 0; i < 40; i++) passed += Verifier(e, p.password + std::to_string(i)) == e.verifier;
  EXPECT_LE(passed, 1);
  // A password's other encoding is another password.
  if (p.password != "secret") {
    EXPECT_NE(Verifier(e, "p\xe4sswort"), e.verifier);
  }
  EXPECT_EQ(Verifier(e, p.password), e.verifier);
  ClearAesEntry();
}

const char kUtf8Password[] = "p\xc3\xa4sswort";  // "pässwort" in UTF-8

INSTANTIATE_TEST_SUITE_P(
    Producers, AesArchives,
    testing::Values(
        Producer{"SevenZip256", SevenZip() + " a -tzip -mem=AES256 -psecret {zip} {file}", "secret", 3, 2},
        Producer{"SevenZip192", SevenZip() + " a -tzip -mem=AES192 -psecret {zip} {file}", "secret", 2, 2},
        Producer{"SevenZip128Stored", SevenZip() + " a -tzip -mx=0 -mem=AES128 -psecret {zip} {file}", "secret", 1,
                 2},
        // 7-Zip makes ZIP archives with ASCII passwords only; bsdtar takes
        // the password's UTF-8 bytes.
        Producer{"Bsdtar256NonAscii",
                 std::string("bsdtar --format zip --options zip:encryption=aes256 --passphrase '") + kUtf8Password +
                     "' -cf {zip} {file}",
                 kUtf8Password, 3, 1},
        Producer{"Bsdtar128", "bsdtar --format zip --options zip:encryption=aes128 --passphrase secret -cf {zip} {file}",
                 "secret", 1, 1}),
    [](const testing::TestParamInfo<Producer>& info) { return std::string(info.param.what); });

// The key derivation of the primitives in use: the RFC 6070 vectors, then
// libcrypto's PBKDF2 as an oracle for passwords around the block size and
// outputs of one to six blocks, cut anywhere.
TEST(AesKeyDerivation, Rfc6070VectorsAndOpenSslAgree) {
  struct Row {
    std::string password, salt;
    int iterations;
    const char* key;
  } rows[] = {
      {"password", "salt", 1, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
      {"password", "salt", 2, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
      {"password", "salt", 4096, "4b007901b765489abead49d926f721d065a429c1"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, "56fa6aa75548099dcc37d7f03425e0c3"},
  };
  for (const Row& row : rows) {
    std::string key(std::string(row.key).size() / 2, '\0');
    DeriveKey((const u8*)row.password.data(), (i32)row.password.size(), (const u8*)row.salt.data(),
              (i32)row.salt.size(), row.iterations, (u8*)&key[0], (i32)key.size());
    std::string hex;
    for (unsigned char c : key) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
    EXPECT_EQ(hex, row.key) << row.iterations;
  }
  std::mt19937 rng(8018);
  for (size_t passwordLength : {0, 1, 63, 64, 65, 150}) {
    for (int outLength : {1, 20, 21, 66, 80, 81, 120}) {
      std::string password(passwordLength, '\0'), salt(16, '\0');
      for (char& c : password) c = (char)rng();
      for (char& c : salt) c = (char)rng();
      std::string ours(outLength, '\0'), theirs(outLength, '\0');
      DeriveKey((const u8*)password.data(), (i32)password.size(), (const u8*)salt.data(), 16, 1000, (u8*)&ours[0],
                outLength);
      ASSERT_TRUE(PKCS5_PBKDF2_HMAC_SHA1(password.data(), (int)password.size(), (const u8*)salt.data(), 16, 1000,
                                         outLength, (u8*)&theirs[0]));
      EXPECT_EQ(ours, theirs) << passwordLength << "-byte password, " << outLength << " bytes";
    }
  }
}

// What we encrypt, 7-Zip's own test reads back: a one-entry archive
// written around our cipher's output.
TEST(AesEncryption, SevenZipTestsWhatWeEncrypt) {
  std::string content = Content();
  const std::string password = "secret";
  for (u8 strength : {(u8)1, (u8)3}) {
    std::string salt(AesSaltLength(strength), '\0');
    std::mt19937 rng(strength);
    for (char& c : salt) c = (char)rng();
    u8 verifier[kAesVerifierSize], code[kAesCodeSize];
    StartAesEntry(strength, (const u8*)salt.data(), (const u8*)password.data(), (i32)password.size(), verifier);
    std::string data = content;
    for (size_t at = 0; at < data.size(); at += 1000)
      EncryptAesBuffer((u8*)&data[at], (i32)std::min((size_t)1000, data.size() - at));
    FinishAesCode(code);
    ClearAesEntry();
    std::string body = salt + std::string((char*)verifier, 2) + data + std::string((char*)code, kAesCodeSize);

    // AE-1, stored, with the CRC-32.
    u32 crc = crc32(0, (const Bytef*)content.data(), (uInt)content.size());
    auto le16 = [](u32 v) { return std::string{(char)v, (char)(v >> 8)}; };
    auto le32 = [&](u32 v) { return le16(v) + le16(v >> 16); };
    std::string name = "file.txt";
    std::string extra = le16(0x9901) + le16(7) + le16(1) + "AE" + std::string(1, (char)strength) + le16(0);
    std::string common = le16(51) + le16(kFlagEncrypted) + le16(kMethodAes) + le16(0) + le16(0x21) + le32(crc) +
                         le32((u32)body.size()) + le32((u32)content.size()) + le16((u32)name.size()) +
                         le16((u32)extra.size());
    std::string zip = "PK\3\4" + common + name + extra + body;
    std::string central = "PK\1\2" + le16(51) + common + le16(0) + le16(0) + le16(0) + le32(0) + le32(0) + name + extra;
    zip += central + "PK\5\6" + le16(0) + le16(0) + le16(1) + le16(1) + le32((u32)central.size()) +
           le32((u32)(zip.size())) + le16(0);

    char dir[] = "/tmp/ksfx-aes-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/ours.zip";
    std::ofstream(path, std::ios::binary) << zip;
    EXPECT_EQ(system((SevenZip() + " t -psecret " + path + " >/dev/null 2>&1").c_str()), 0) << (int)strength;
    // And a wrong password fails it.
    EXPECT_NE(system((SevenZip() + " t -pwrong " + path + " >/dev/null 2>&1").c_str()), 0) << (int)strength;
    system(("rm -rf " + std::string(dir)).c_str());
  }
}

}  // namespace
