// The inflater against real compressors: raw DEFLATE streams made by zlib
// (every level, strategy, window size and memory level, with flushes in
// between) and by libdeflate (every level) decode to the original bytes,
// and damaged streams that zlib still accepts decode to zlib's bytes.
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <random>

#include "inflate/inflate.h"
#include "same_bytes.h"
#include "stream_double.h"
#include "zlib_inflate.h"

namespace {

// Raw DEFLATE by zlib, fed in pieces of flushEvery bytes with flush after
// each piece but the last.
std::string ZlibDeflate(const std::string& data, int level, int strategy, int windowBits,
                        int memLevel, size_t flushEvery, int flush) {
  z_stream z = {};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -windowBits, memLevel, strategy), Z_OK);
  std::string out(deflateBound(&z, data.size()) + 64 + data.size() / flushEvery * 16, 0);
  z.next_out = (Bytef*)out.data();
  z.avail_out = (uInt)out.size();
  size_t at = 0;
  do {
    size_t n = std::min(flushEvery, data.size() - at);
    z.next_in = (Bytef*)data.data() + at;
    z.avail_in = (uInt)n;
    at += n;
    int mode = at == data.size() ? Z_FINISH : flush;
    int r = deflate(&z, mode);
    EXPECT_TRUE(r == Z_OK || r == Z_STREAM_END || r == Z_BUF_ERROR) << r;
  } while (at < data.size());
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Our decoding, input served in reads of readSize bytes.
bool Ours(const std::string& stream, std::string* output, size_t readSize = 5000) {
  BeginTestEntry(stream);
  testInput.readSize = readSize;
  i32 r = Inflate();
  *output = testOutput.bytes;
  EXPECT_FALSE(testOutput.outOfOrder);
  return r == 1;
}

// Inputs of one kind, in several sizes around the window's size.
std::vector<std::string> Inputs(const std::string& kind) {
  std::mt19937 rng(std::hash<std::string>()(kind) & 0xFFFF);
  const char* words[] = {"the ", "window ", "of ", "inflate ", "and ", "zlib ", "\n", "block ",
                         "code ", "length ", "distance ", "(", ")", "; ", "0x1F, ", "return "};
  std::vector<size_t> sizes = {1000, 32767, 32769, 65536, 70001};
  if (kind == "tiny") sizes = {0, 1, 2, 3, 4, 5, 9, 100, 258, 259, 260};
  std::vector<std::string> inputs;
  for (size_t size : sizes) {
    std::string s;
    while (s.size() < size) {
      if (kind == "text") s += words[rng() % 16];
      if (kind == "binary") {
        // Records of small integers and repeated opcodes, like object code.
        unsigned v = rng() % 64;
        s += (char)0x48, s += (char)(v < 8 ? 0x89 : 0x8B), s += (char)v, s += (char)(rng() % 4);
      }
      if (kind == "random" || kind == "tiny") s += (char)rng();
      if (kind == "runs") s += std::string(1 + rng() % 600, (char)(rng() % 3));
    }
    s.resize(size);
    inputs.push_back(s);
  }
  return inputs;
}

class Differential : public testing::TestWithParam<const char*> {};

// Every level, strategy and window size on every input of the kind; memory
// level, flush mode and the input's read size vary along.
TEST_P(Differential, ZlibStreamsOfEveryParameter) {
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  const int flushes[] = {Z_NO_FLUSH, Z_SYNC_FLUSH, Z_FULL_FLUSH, Z_PARTIAL_FLUSH, Z_BLOCK};
  const size_t readSizes[] = {5000, 4999, 1, 1000};
  int n = 0;
  for (const std::string& input : Inputs(GetParam()))
    for (int level = 0; level <= 9; level++)
      for (int strategy : strategies)
        for (int windowBits = 9; windowBits <= 15; windowBits++, n++) {
          int memLevel = 1 + n % 9;
          size_t flushEvery = 1 + (n * 7919) % 20000;
          std::string stream = ZlibDeflate(input, level, strategy, windowBits, memLevel,
                                           flushEvery, flushes[n % 5]);
          std::string output;
          ASSERT_TRUE(Ours(stream, &output, readSizes[n % 4]))
              << "level " << level << " strategy " << strategy << " window " << windowBits;
          ASSERT_TRUE(SameBytes(output, input)) << "level " << level << " strategy " << strategy;
        }
}

TEST_P(Differential, LibdeflateStreamsOfEveryLevel) {
  for (const std::string& input : Inputs(GetParam()))
    for (int level = 0; level <= 12; level++) {
      libdeflate_compressor* c = libdeflate_alloc_compressor(level);
      std::string stream(libdeflate_deflate_compress_bound(c, input.size()), 0);
      stream.resize(libdeflate_deflate_compress(c, input.data(), input.size(), stream.data(),
                                                stream.size()));
      libdeflate_free_compressor(c);
      std::string output;
      ASSERT_TRUE(Ours(stream, &output)) << "level " << level;
      ASSERT_TRUE(SameBytes(output, input)) << "level " << level;
    }
}

// The decoder gathers bits ahead only from the bytes its input buffer
// holds: its reads (and so volume switches and the stops after them) come
// at the decoding steps where a decoder fetching each byte when its bits
// are needed reads, between the same writes; at the end, no read goes
// further into what follows the data (the next record's bytes).
TEST_P(Differential, ReadsComeWhereBitsAreNeeded) {
  const size_t readSizes[] = {5000, 4999, 1000, 7, 3};
  for (const std::string& input : Inputs(GetParam()))
    for (int level : {0, 1, 6, 9}) {
      std::string stream = ZlibDeflate(input, level, Z_DEFAULT_STRATEGY, 15, 8, 3000,
                                       Z_SYNC_FLUSH) + std::string(64, 'P');
      std::string output;
      ASSERT_TRUE(Ours(stream, &output, 1));
      std::vector<size_t> byteAtATime = ServedAtEachWrite();
      for (size_t readSize : readSizes) {
        ASSERT_TRUE(Ours(stream, &output, readSize));
        EXPECT_TRUE(ReadsAsNeeded(byteAtATime, ServedAtEachWrite(), readSize, stream.size()))
            << "level " << level << " reads of " << readSize;
      }
    }
}

// Streams with a few bits flipped: whatever zlib still accepts decodes to
// zlib's bytes, and nothing decodes beyond the expansion bound.
TEST_P(Differential, DamagedStreamsThatZlibAcceptsDecodeAlike) {
  std::mt19937 rng(7);
  int accepted = 0;
  for (const std::string& input : Inputs(GetParam())) {
    if (input.size() > 40000) continue;
    for (int level : {1, 6, 9})
      for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
        std::string good = ZlibDeflate(input, level, strategy, 15, 8, 1 << 30, Z_NO_FLUSH);
        for (int trial = 0; trial < 40 && !good.empty(); trial++) {
          std::string bad = good;
          for (int flips = 1 + trial % 3; flips > 0; flips--)
            bad[rng() % bad.size()] ^= (char)(1 << rng() % 8);
          std::string ours;
          ZlibDecoded theirs = ZlibInflate(bad);
          bool weAccept = Ours(bad, &ours);
          ASSERT_LE(ours.size(), (bad.size() + 10) * kExpansion);
          if (theirs.code != Z_STREAM_END) continue;
          accepted++;
          ASSERT_TRUE(weAccept);
          ASSERT_TRUE(SameBytes(ours, theirs.output));
        }
      }
  }
  RecordProperty("accepted", accepted);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Differential,
                         testing::Values("text", "binary", "random", "runs", "tiny"));

}  // namespace
