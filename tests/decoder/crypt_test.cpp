// Traditional ZIP decryption: the CRC-32 step and key schedule against
// known values, and entries encrypted by Info-ZIP zip and 7-Zip at test
// time, checked and decrypted as the extraction will do it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "crypt/crc32.h"
#include "crypt/crypt.h"
#include "inflate/inflate.h"
#include "package/zip_format.h"
#include "same_bytes.h"
#include "stream_double.h"
#include "support/seven_zip.h"

namespace {

TEST(Crc, TableAndStepAgreeWithZlib) {
  const z_crc_t* theirs = get_crc_table();
  for (int n = 0; n < 256; n++) ASSERT_EQ(CrcTable[n], theirs[n]) << n;
  EXPECT_EQ(CrcTable[1], 0x77073096u);
  // zlib's crc32 inverts before and after; the step does not.
  std::string data = "The quick brown fox jumps over the lazy dog";
  u32 crc = 0xFFFFFFFF;
  for (char c : data) crc = CrcStep(crc, (u8)c);
  EXPECT_EQ(~crc, 0x414FA339u);
  EXPECT_EQ(CrcStep(0, 1), 0x77073096u);
  EXPECT_EQ(CrcStep(0xFFFFFFFF, 'a'), 0x174841BCu);
}

TEST(Keys, ScheduleOfAPassword) {
  StartKeys("secret");
  EXPECT_EQ(keys[0], 0xDDA9E469u);
  EXPECT_EQ(keys[1], 0x96212999u);
  EXPECT_EQ(keys[2], 0xF9FC9651u);
  EXPECT_EQ(DecryptByte(), 0xC8);
  EXPECT_EQ(keys[2], 0xF9FC9651u);  // DecryptByte leaves the keys
}

// One entry of a ZIP archive as the central directory describes it.
struct Entry {
  u16 flags, method, time;
  u32 crc;
  std::string header;  // the 12-byte encryption header
  std::string data;    // the encrypted data behind it
};

Entry FirstEntry(const std::string& zip) {
  Entry e = {};
  if (zip.size() < (size_t)kEndRecordSize) {
    ADD_FAILURE() << "no archive";
    return e;
  }
  const u8* z = (const u8*)zip.data();
  const u8* end = z + zip.size() - kEndRecordSize;  // archives without a comment
  const u8* c = z + ReadLe32(end + kEndDirectoryOffset);
  e.flags = ReadLe16(c + kCentralFlags);
  e.method = ReadLe16(c + kCentralMethod);
  e.time = ReadLe16(c + kCentralTime);
  e.crc = ReadLe32(c + kCentralCrc);
  u32 size = ReadLe32(c + kCentralCompressedSize);
  const u8* local = z + ReadLe32(c + kCentralLocalHeaderOffset);
  size_t at = (local - z) + LocalDataStart(local);
  e.header = zip.substr(at, kEncryptionHeaderSize);
  e.data = zip.substr(at + kEncryptionHeaderSize, size - kEncryptionHeaderSize);
  return e;
}

// The check value the extraction passes: the DOS time for entries whose
// sizes and CRC follow the data (flag bit 3), else the CRC-32.
u32 CheckValue(const Entry& e) { return e.flags & kFlagDataDescriptor ? (u32)e.time << 16 : e.crc; }

i32 Check(const Entry& e, const std::string& password) {
  snprintf(run.password, sizeof run.password, "%s", password.c_str());
  return CheckPassword((const u8*)e.header.data(), CheckValue(e));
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
  char dir[] = "/tmp/ksfx-crypt-XXXXXX";
  EXPECT_NE(mkdtemp(dir), nullptr);
  std::ofstream(std::string(dir) + "/file.txt", std::ios::binary) << content;
  std::string cmd = command;
  cmd.replace(cmd.find("{zip}"), 5, "out.zip");
  cmd.replace(cmd.find("{file}"), 6, "file.txt");
  EXPECT_EQ(system(("cd " + std::string(dir) + " && " + cmd + " >/dev/null 2>&1").c_str()), 0)
      << cmd;
  std::string zip = ReadAll(std::string(dir) + "/out.zip");
  system(("rm -rf " + std::string(dir)).c_str());
  return zip;
}

std::string Content() {
  std::string s;
  std::mt19937 rng(5);
  while (s.size() < 100000) s += "line " + std::to_string(rng() % 1000) + " of the entry\n";
  return s;
}

struct Producer {
  const char* what;
  std::string command;  // {zip}, {file}
  const char* password;
  bool dataDescriptor;  // flag bit 3: the time decides the check
};

class Encrypted : public testing::TestWithParam<Producer> {};

TEST_P(Encrypted, RightPasswordPassesAndDecryptsTheEntry) {
  const Producer& p = GetParam();
  std::string content = Content();
  Entry e = FirstEntry(MakeArchive(p.command, content));
  ASSERT_NE(e.flags & kFlagEncrypted, 0);
  EXPECT_EQ((e.flags & kFlagDataDescriptor) != 0, p.dataDescriptor);
  std::string header = e.header;
  ASSERT_EQ(Check(e, p.password), 1);
  EXPECT_EQ(e.header, header);  // read only
  // The check looks at the check value's high byte alone.
  EXPECT_EQ(CheckPassword((const u8*)e.header.data(), CheckValue(e) ^ 0x00FFFFFF), 1);

  std::string plain;
  if (e.method == 0) {
    // A stored entry: in place, in pieces of the input buffer, as the
    // stored copy decrypts it.
    plain = e.data;
    for (size_t at = 0; at < plain.size(); at += kInputBufferSize)
      DecryptBuffer((u8*)&plain[at], (i32)std::min(plain.size() - at, (size_t)kInputBufferSize));
  } else {
    // A deflated entry: through the decrypting input stream.
    BeginTestEntry(e.data, -1, true);
    ASSERT_EQ(Inflate(), 1);
    plain = testOutput.bytes;
  }
  EXPECT_TRUE(SameBytes(plain, content));
}

// The check rests on one byte: about one wrong password in 256 passes it.
TEST_P(Encrypted, WrongPasswordsFail) {
  const Producer& p = GetParam();
  Entry e = FirstEntry(MakeArchive(p.command, "short"));
  int passed = 0;
  for (int i = 0; i < 256; i++) passed += Check(e, "wrong" + std::to_string(i));
  EXPECT_LT(passed, 12);
  EXPECT_EQ(Check(e, p.password), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Producers, Encrypted,
    testing::Values(
        Producer{"InfoZipDeflated", "zip -q -e -P 'pass word' {zip} {file}", "pass word", true},
        Producer{"InfoZipStored", "zip -q -0 -e -P secret {zip} {file}", "secret", true},
        // A password byte above 127 goes in as its unsigned value.
        Producer{"InfoZipHighByte", "zip -q -e -P $(printf 'p\\344ss') {zip} {file}", "p\344ss",
                 true},
        Producer{"SevenZipDeflated", SevenZip() + " a -tzip -mem=ZipCrypto -psecret {zip} {file}",
                 "secret", false},
        Producer{"SevenZipStored", SevenZip() + " a -tzip -mx=0 -mem=ZipCrypto -psecret {zip} {file}",
                 "secret", false}),
    [](const testing::TestParamInfo<Producer>& info) { return std::string(info.param.what); });

}  // namespace
