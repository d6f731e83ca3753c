// The inflater on hand-made streams: one row per result and per distinct
// failure, the window writes, and the ways an entry can end early.
#include <gtest/gtest.h>

#include <string.h>
#include <zlib.h>

#include "crypt/crypt.h"
#include "inflate/inflate.h"
#include "deflate_builder.h"
#include "same_bytes.h"
#include "stream_double.h"
#include "zlib_inflate.h"

namespace {

// The first block's result, and what Inflate makes of the whole stream.
struct Decoded {
  i32 block;
  i32 inflate;
  std::string output;
};

Decoded Decode(const std::string& stream) {
  Decoded d;
  BeginTestEntry(stream);
  InflateState* s = NewInflateState();
  i32 last;
  d.block = ReadBlock(s, &last);
  FreeInflateState(s);
  BeginTestEntry(stream);
  d.inflate = Inflate();
  d.output = testOutput.bytes;
  EXPECT_FALSE(testOutput.outOfOrder);
  return d;
}

// Block headers.
BitWriter Stored(int length, int check) {
  BitWriter w;
  w.Bits(1, 1);        // BFINAL
  w.Bits(0, 2);        // BTYPE: stored
  w.Align();
  w.Bits(length, 16);  // LEN
  w.Bits(check, 16);   // NLEN
  return w;
}

BitWriter Fixed() {
  BitWriter w;
  w.Bits(1, 1);  // BFINAL
  w.Bits(1, 2);  // BTYPE: fixed codes
  return w;
}

BitWriter Dynamic(const std::vector<int>& literals, const std::vector<int>& distances) {
  BitWriter w;
  w.Bits(1, 1);  // BFINAL
  w.Bits(2, 2);  // BTYPE: dynamic codes
  DynamicHeader(w, literals, distances);
  return w;
}

// 'a' as a 1-bit code "0", end of block "10", length 3 (symbol 257) "11".
const std::vector<int> kLiteralsAndLength = Lengths(258, {{'a', 1}, {256, 2}, {257, 2}});
// 'a' "0" and end of block "1": no length symbol.
const std::vector<int> kLiteralsOnly = Lengths(257, {{'a', 1}, {256, 1}});

// "a", then 3 bytes from distance 1 (distance code distanceCode), end.
std::string FourAs(const std::vector<int>& distances, const char* distanceCode) {
  return Dynamic(kLiteralsAndLength, distances).Code("0").Code("11").Code(distanceCode)
      .Code("10").Done();
}

// A header whose code-length code has the four lengths given (for the
// symbols 16, 17, 18, 0), followed by one code-length code bit 1.
std::string CodeLengthCode(int l16, int l17, int l18, int l0) {
  BitWriter w;
  w.Bits(1, 1).Bits(2, 2);  // BFINAL, BTYPE dynamic
  w.Bits(0, 5);             // HLIT: 257
  w.Bits(0, 5);             // HDIST: 1
  w.Bits(0, 4);             // HCLEN: 4 code-length code lengths
  w.Bits(l16, 3).Bits(l17, 3).Bits(l18, 3).Bits(l0, 3);
  return w.Code("1").Done();
}

// NL = 258 and ND = 4 lengths, the last five sent as one repeat (symbol
// 16) of the length before them: 257 and the distance codes 0..3 get
// length 2. A repeat of 5 ends exactly at NL + ND; 6 goes one beyond.
std::string RepeatAcrossCodes(int repeat) {
  BitWriter w;
  w.Bits(1, 1).Bits(2, 2);  // BFINAL, BTYPE dynamic
  w.Bits(258 - 257, 5);     // HLIT
  w.Bits(4 - 1, 5);         // HDIST
  w.Bits(18 - 4, 4);        // HCLEN: up to symbol 1 in the sending order
  // 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1:
  // 16 gets 2 ("10"), 18 gets 1 ("0"), 2 and 1 get 3 ("111", "110").
  for (int length : {2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 3}) w.Bits(length, 3);
  w.Code("0").Bits(97 - 11, 7);    // 97 zeros: symbols 0..96
  w.Code("110");                   // 'a': length 1
  w.Code("0").Bits(138 - 11, 7);   // 138 zeros: 98..235
  w.Code("0").Bits(20 - 11, 7);    // 20 zeros: 236..255
  w.Code("111");                   // 256: length 2
  w.Code("10").Bits(repeat - 3, 2);  // repeat 2 for 257 and the distance codes
  // 'a' "0", length 3 "11", distance 1 "00", end of block "10".
  return w.Code("0").Code("11").Code("00").Code("10").Done();
}

TEST(Inflate, ResultOfEveryBlockOutcome) {
  struct Row {
    const char* what;
    std::string stream;
    i32 block;
    const char* output;  // for the blocks that decode
  } rows[] = {
      {"stored block of LEN 0", Stored(0, 0xFFFF).Done(), 0, ""},
      {"stored block", Stored(3, 0xFFFC).Bytes("abc").Done(), 0, "abc"},
      {"stored LEN not the complement of NLEN", Stored(3, 0xFFFB).Bytes("abc").Done(), 1},
      {"block type 3", BitWriter().Bits(1, 1).Bits(3, 2).Done(), 2},
      {"stored block longer than the data", Stored(100, ~100 & 0xFFFF).Bytes("short").Done(), 3},

      {"fixed block: a literal and a match",
       [] { BitWriter w = Fixed(); FixedLiteral(w, 'a'); FixedLiteral(w, 257); FixedDistance(w, 0);
            FixedLiteral(w, 256); return w.Done(); }(), 0, "aaaa"},
      {"fixed block: length symbol 286",
       [] { BitWriter w = Fixed(); FixedLiteral(w, 'a'); FixedLiteral(w, 286); return w.Done(); }(), 1},
      {"fixed block: length symbol 287",
       [] { BitWriter w = Fixed(); FixedLiteral(w, 'a'); FixedLiteral(w, 287); return w.Done(); }(), 1},
      {"fixed block: distance symbol 30",
       [] { BitWriter w = Fixed(); FixedLiteral(w, 'a'); FixedLiteral(w, 257); FixedDistance(w, 30);
            return w.Done(); }(), 1},
      {"fixed block: distance symbol 31",
       [] { BitWriter w = Fixed(); FixedLiteral(w, 'a'); FixedLiteral(w, 257); FixedDistance(w, 31);
            return w.Done(); }(), 1},

      {"NL field 30 (287 codes)", BitWriter().Bits(1, 1).Bits(2, 2).Bits(30, 5).Bits(0, 9).Done(), 1},
      {"NL field 31 (288 codes)", BitWriter().Bits(1, 1).Bits(2, 2).Bits(31, 5).Bits(0, 9).Done(), 1},
      {"ND field 30 (31 codes)", BitWriter().Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(30, 5).Bits(0, 4).Done(), 1},
      {"ND field 31 (32 codes)", BitWriter().Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(31, 5).Bits(0, 4).Done(), 1},
      {"code-length code over-subscribed", CodeLengthCode(1, 1, 1, 0), 2},
      {"code-length code incomplete", CodeLengthCode(1, 2, 0, 0), 1},
      {"code-length code without codes", CodeLengthCode(0, 0, 0, 0), 1},
      {"unused code of a one-code code-length code", CodeLengthCode(0, 0, 1, 0), 1},
      {"repeat ending exactly at NL + ND", RepeatAcrossCodes(5), 0, "aaaa"},
      {"repeat one past NL + ND", RepeatAcrossCodes(6), 1},

      {"literal/length code over-subscribed",
       Dynamic(Lengths(257, {{'a', 1}, {'b', 1}, {256, 1}}), {1}).Done(), 2},
      {"literal/length code incomplete", Dynamic(Lengths(257, {{'a', 1}, {256, 2}}), {1}).Done(), 1},
      {"literal/length code without codes", Dynamic(Lengths(257, {}), {1}).Done(), 1},
      {"distance code over-subscribed", FourAs({1, 1, 1}, "0"), 2},
      {"distance code incomplete", FourAs({2, 2}, "00"), 1},
      {"distance code of a single 1-bit code", FourAs({1}, "0"), 0, "aaaa"},
      {"unused code of a one-code distance code", FourAs({1}, "1"), 1},
      {"literals only, distance code without codes",
       Dynamic(kLiteralsOnly, {0}).Code("0").Code("0").Code("1").Done(), 0, "aa"},
      {"a length, distance code without codes",
       Dynamic(kLiteralsAndLength, {0}).Code("0").Code("11").Code("10").Done(), 1},
      // Length 3 as "0" and distance 1 as "0": the zero bytes past the
      // data decode as matches until the input gives out.
      {"compressed block whose input runs out",
       Dynamic(Lengths(259, {{256, 2}, {257, 1}, {258, 2}}), {1}).Done(), 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Decoded d = Decode(row.stream);
    EXPECT_EQ(d.block, row.block);
    EXPECT_EQ(d.inflate, row.block == 0 ? 1 : 0);
    if (row.block == 0) {
      EXPECT_EQ(d.output, row.output);
    }
    EXPECT_EQ(run.abortFlag, 0);  // data errors leave the flag to the driver
    // zlib as the control on the streams themselves: it decodes the good
    // rows to the same bytes, and refuses every failing one, as damaged
    // data or as a stream cut short (all input taken, the end not reached).
    ZlibDecoded z = ZlibInflate(row.stream);
    if (row.block == 0) {
      EXPECT_EQ(z.code, Z_STREAM_END);
      EXPECT_EQ(z.output, row.output);
    } else {
      EXPECT_TRUE(z.code == Z_DATA_ERROR || (z.code == Z_BUF_ERROR && z.inputLeft == 0))
          << "zlib gives " << z.code << " with " << z.inputLeft << " bytes left";
    }
  }
}

// Output windows: full windows of 32,768 bytes at 0, 32,768, ..., then the
// rest (possibly nothing) after the final block.
std::vector<std::pair<int, int>> Writes() {
  std::vector<std::pair<int, int>> writes;
  for (const TestWrite& w : testOutput.writes) writes.push_back({w.offset, w.count});
  return writes;
}

std::string StoredBlocks(const std::string& data, int pieceSize) {
  BitWriter w;
  for (size_t at = 0; at < data.size() || at == 0; at += pieceSize) {
    std::string piece = data.substr(at, pieceSize);
    w.Bits(at + pieceSize >= data.size(), 1).Bits(0, 2).Align();  // BFINAL, stored
    w.Bits(piece.size(), 16).Bits(~piece.size() & 0xFFFF, 16).Bytes(piece);
  }
  return w.Done();
}

std::string Pattern(size_t n) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; i++) s[i] = (char)(i * 7 + i / 251);
  return s;
}

TEST(Inflate, WritesFullWindowsThenTheRest) {
  struct Row {
    size_t size;
    int pieceSize;
    std::vector<std::pair<int, int>> writes;
  } rows[] = {
      {0, 1, {{0, 0}}},
      {40000, 40000, {{0, 32768}, {32768, 7232}}},
      {65536, 65535, {{0, 32768}, {32768, 32768}, {65536, 0}}},
      {100000, 777, {{0, 32768}, {32768, 32768}, {65536, 32768}, {98304, 1696}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.size);
    std::string data = Pattern(row.size);
    BeginTestEntry(StoredBlocks(data, row.pieceSize));
    ASSERT_EQ(Inflate(), 1);
    EXPECT_EQ(Writes(), row.writes);
    EXPECT_TRUE(SameBytes(testOutput.bytes, data));
  }
}

// Matches that run into the end of the window are split there, around the
// full window's write; the source wraps to the window's start.
TEST(Inflate, CopiesAcrossTheEndOfTheWindow) {
  for (int before : {32766, 32767, 32768 - 258, 32768 + 5}) {
    SCOPED_TRACE(before);
    std::string data = Pattern(before);
    BitWriter w;
    w.Bits(0, 1).Bits(0, 2).Align().Bits(before, 16).Bits(~before & 0xFFFF, 16).Bytes(data);
    w.Bits(1, 1).Bits(1, 2);   // final fixed block
    FixedLiteral(w, 285);      // length 258
    FixedDistance(w, 4);       // distance 5 + 1 extra bit
    w.Bits(0, 1);
    FixedLiteral(w, 285);      // length 258
    FixedDistance(w, 29);      // distance 24577 + 13 extra bits: 32768
    w.Bits(8191, 13);
    FixedLiteral(w, 256);
    for (int i = 0; i < 258; i++) data += data[data.size() - 5];
    for (int i = 0; i < 258; i++) data += data[data.size() - 32768];
    BeginTestEntry(w.Done());
    ASSERT_EQ(Inflate(), 1);
    EXPECT_TRUE(SameBytes(testOutput.bytes, data));
    EXPECT_EQ(testOutput.writes[0].count, 32768);
  }
}

TEST(Inflate, ReferenceBeforeTheStartGivesZeros) {
  BitWriter w = Fixed();
  FixedLiteral(w, 'x');
  FixedLiteral(w, 265);  // length 11 + 1 extra bit
  w.Bits(1, 1);
  FixedDistance(w, 8);   // distance 17 + 3 extra bits
  w.Bits(3, 3);
  FixedLiteral(w, 256);
  BeginTestEntry(w.Done());
  ASSERT_EQ(Inflate(), 1);
  EXPECT_EQ(testOutput.bytes, std::string("x") + std::string(12, 0));
}

// A distance of 1 after a literal repeats it: 258 copies.
TEST(Inflate, DistanceOneRepeatsTheLastByte) {
  BitWriter w = Fixed();
  FixedLiteral(w, 'q');
  FixedLiteral(w, 285);
  FixedDistance(w, 0);
  FixedLiteral(w, 256);
  BeginTestEntry(w.Done());
  ASSERT_EQ(Inflate(), 1);
  EXPECT_EQ(testOutput.bytes, std::string(259, 'q'));
}

// What follows the final block is never read: the decoder needs at most
// one byte past its data (the end-of-block code's lookup), here one of the
// zero bytes past the bound. It may look further ahead only into bytes
// that the input buffer already holds, so a read that ends one byte past
// the data is the only read.
TEST(Inflate, StopsAfterTheFinalBlock) {
  BitWriter w = Fixed();
  for (char c : std::string("hello")) FixedLiteral(w, c);
  FixedLiteral(w, 256);
  std::string stream = w.Done();
  BeginTestEntry(stream + "trailing bytes of the next record");
  testInput.readSize = stream.size() + 1;
  ASSERT_EQ(Inflate(), 1);
  EXPECT_EQ(testOutput.bytes, "hello");
  EXPECT_EQ(testInput.reads, 1);
  BeginTestEntry(stream);
  ASSERT_EQ(Inflate(), 1);
  EXPECT_LE(run.inputConsumed, (i32)stream.size() + 1);
}

// Two input bits can make 258 bytes, and no more: a block of 1-bit codes
// for length 258 and distance 1, with the data's every bit a match.
TEST(Inflate, OutputStaysWithinTheExpansionBound) {
  BitWriter w;
  w.Bits(1, 1).Bits(2, 2);
  DynamicHeader(w, Lengths(286, {{256, 1}, {285, 1}}), {1});
  size_t header = w.Done().size();
  for (int i = 0; i < 4000; i++) w.Code("10");  // 258 from distance 1
  w.Code("0");                                   // end of block
  std::string stream = w.Done();
  BeginTestEntry(stream);
  ASSERT_EQ(Inflate(), 1);
  EXPECT_TRUE(SameBytes(testOutput.bytes, std::string(4000 * 258, 0)));
  EXPECT_LE(testOutput.bytes.size(), (stream.size() - header + 1) * 1032);
}

// Stops: a read that fails, a user who cancels while a window is written,
// a write that fails. Each ends the entry with 0 and no further write.
TEST(Inflate, EndsTheEntryWhenInputOrOutputFails) {
  std::string data = Pattern(200000);
  std::string stored = StoredBlocks(data, 65535);
  BitWriter fixed = Fixed();
  for (int i = 0; i < 100000; i++) FixedLiteral(fixed, 'a' + i % 26);
  FixedLiteral(fixed, 256);
  for (const std::string& stream : {stored, fixed.Done()}) {
    BeginTestEntry(stream);
    testInput.failAt = 50000;
    EXPECT_EQ(Inflate(), 0);
    EXPECT_EQ(run.abortFlag, 1);  // set by the failed refill
    EXPECT_EQ(testOutput.writes.size(), 1u);

    BeginTestEntry(stream);
    testOutput.abortAt = 0;
    EXPECT_EQ(Inflate(), 0);
    EXPECT_EQ(testOutput.writes.size(), 1u);

    BeginTestEntry(stream);
    testOutput.failAt = 1;
    EXPECT_EQ(Inflate(), 0);
    EXPECT_EQ(testOutput.writes.size(), 2u);
    EXPECT_EQ(run.abortFlag, 0);
  }
}

// A stop after the last gathering of bits of a block is found after the
// block: the final write is not made.
TEST(Inflate, StopFoundAfterABlock) {
  BeginTestEntry(StoredBlocks(Pattern(32768 + 10), 32768));
  testOutput.abortAt = 0;  // the window written when the first block fills it
  EXPECT_EQ(Inflate(), 0);
  EXPECT_EQ(testOutput.writes.size(), 1u);
}

// A decoding of data in reads of readSize bytes: Inflate's result, the
// writes, the bytes served before each write and at the end, the output.
struct ReadDecoding {
  i32 result;
  std::vector<std::pair<int, int>> writes;
  std::vector<size_t> served;
  std::string bytes;
};

ReadDecoding DecodeInReads(const std::string& data, long limit, bool encrypted,
                           const u32* startKeys, size_t readSize) {
  BeginTestEntry(data, limit, encrypted);
  memcpy(keys, startKeys, sizeof keys);
  testInput.readSize = readSize;
  ReadDecoding d;
  d.result = Inflate();
  d.writes = Writes();
  d.served = ServedAtEachWrite();
  d.bytes = testOutput.bytes;
  return d;
}

// Long stored blocks, whose input goes from the archive straight into the
// window a whole read at a time where the window has room: plain and
// encrypted, whole or cut short by the entry's bound inside a block, they
// decode as reads of one byte at a time do: the same result, writes and
// bytes, and every read where that decoding's bytes are needed.
TEST(Inflate, LongStoredBlocksDecodeAsReadsOfOneByte) {
  const u32 startKeys[3] = {0x0BADF00D, 0x12345678, 0x9ABCDEF0};
  std::string data = Pattern(150000);
  std::string plain = StoredBlocks(data, 65535) + std::string(64, 'P');
  std::string encrypted = plain;
  memcpy(keys, startKeys, sizeof keys);
  EncryptBuffer((u8*)&encrypted[0], (i32)encrypted.size());
  struct Row {
    const char* name;
    bool encrypted;
    long limit;     // the entry's bound; -1: all of the data
    i32 result;     // Inflate's
  } rows[] = {
      {"whole", false, -1, 1},
      {"whole, encrypted", true, -1, 1},
      {"bound inside the first block", false, 40000, 0},
      {"bound inside the first block, encrypted", true, 40000, 0},
      {"bound inside the second block, a piece from a read", false, 65540 + 5000 * 2 + 7, 0},
  };
  for (const Row& row : rows) {
    const std::string& stream = row.encrypted ? encrypted : plain;
    ReadDecoding one = DecodeInReads(stream, row.limit, row.encrypted, startKeys, 1);
    EXPECT_EQ(one.result, row.result) << row.name;
    if (row.result) {
      EXPECT_TRUE(SameBytes(one.bytes, data)) << row.name;
    }
    for (size_t readSize : {5000, 4999, 1000}) {
      SCOPED_TRACE(testing::Message() << row.name << ", reads of " << readSize);
      ReadDecoding d = DecodeInReads(stream, row.limit, row.encrypted, startKeys, readSize);
      EXPECT_EQ(d.result, one.result);
      EXPECT_EQ(d.writes, one.writes);
      EXPECT_TRUE(SameBytes(d.bytes, one.bytes));
      EXPECT_TRUE(ReadsAsNeeded(one.served, d.served, readSize, stream.size()));
    }
  }
}

// A compressed entry, plain or encrypted (its bytes decrypted a read at a
// time as they arrive), whole or cut short by its bound: in reads of every
// size the encrypted one decodes as the plain one does, with the same
// result, writes, bytes and reads.
TEST(Inflate, EncryptedCompressedDataDecodesAsThePlainData) {
  const u32 startKeys[3] = {0x0BADF00D, 0x12345678, 0x9ABCDEF0};
  std::string text = Pattern(30000);
  BitWriter w = Fixed();
  for (size_t i = 0; i < text.size(); i++) {
    FixedLiteral(w, (u8)text[i]);
    if (i % 97 == 0) {
      FixedLiteral(w, 257);  // length 3
      FixedDistance(w, 0);   // distance 1
    }
  }
  FixedLiteral(w, 256);
  std::string plain = w.Done();
  std::string encrypted = plain;
  memcpy(keys, startKeys, sizeof keys);
  EncryptBuffer((u8*)&encrypted[0], (i32)encrypted.size());
  for (long limit : {-1L, 12345L}) {
    for (size_t readSize : {1, 1000, 4999, 5000}) {
      SCOPED_TRACE(testing::Message() << "bound " << limit << ", reads of " << readSize);
      ReadDecoding p = DecodeInReads(plain, limit, false, startKeys, readSize);
      ReadDecoding e = DecodeInReads(encrypted, limit, true, startKeys, readSize);
      if (limit < 0) {
        EXPECT_EQ(p.result, 1);
        EXPECT_EQ(p.bytes.size(), text.size() + 3 * (text.size() / 97 + 1));
      } else {
        EXPECT_LT(p.bytes.size(), text.size());  // the zeros past the bound end the block
      }
      EXPECT_EQ(e.result, p.result);
      EXPECT_EQ(e.writes, p.writes);
      EXPECT_EQ(e.served, p.served);
      EXPECT_TRUE(SameBytes(e.bytes, p.bytes));
    }
  }
}

}  // namespace
