// The CRC-32 of whole buffers, a word at a time in braided lanes, against
// zlib's crc32 and against the one-byte step: every length from none to
// several rounds of the lanes (words and bytes left over after them), at
// every alignment, and from a register that is not the initial one.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <vector>

#include "crypt/crc32.h"

namespace {

TEST(Crc, WordsAndLanesAgreeWithZlibAndTheStep) {
  std::mt19937 random(11);
  std::vector<u8> bytes(300 + 7);
  for (u8& b : bytes) b = (u8)random();
  for (int offset = 0; offset < 8; offset++) {
    for (int length = 0; length <= 300; length++) {
      SCOPED_TRACE(testing::Message() << "offset " << offset << ", length " << length);
      const u8* p = bytes.data() + offset;
      // zlib's crc32 inverts before and after; AdvanceCrc does not.
      u32 theirs = (u32)crc32(0, p, (uInt)length);
      ASSERT_EQ(~AdvanceCrc(0xFFFFFFFF, p, length), theirs);
      u32 stepped = 0x12345678;
      for (int i = 0; i < length; i++) stepped = CrcStep(stepped, p[i]);
      ASSERT_EQ(AdvanceCrc(0x12345678, p, length), stepped);
    }
  }
}

TEST(Crc, LongBufferInPiecesOfAnySize) {
  std::mt19937 random(12);
  std::vector<u8> bytes(200000);
  for (u8& b : bytes) b = (u8)random();
  u32 theirs = (u32)crc32(0, bytes.data(), (uInt)bytes.size());
  for (size_t piece : {(size_t)1, (size_t)7, (size_t)4096, (size_t)32768, bytes.size()}) {
    SCOPED_TRACE(piece);
    u32 crc = 0xFFFFFFFF;
    for (size_t at = 0; at < bytes.size(); at += piece) {
      size_t n = std::min(piece, bytes.size() - at);
      crc = AdvanceCrc(crc, bytes.data() + at, (i32)n);
    }
    EXPECT_EQ(~crc, theirs);
  }
}

}  // namespace
