// The decoding tables: the shapes of the codes the inflater builds, the
// result codes, and canonical decoding of random codes.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "inflate/deflate_tables.h"
#include "inflate/huffman.h"
#include "table_check.h"

namespace {

struct Built {
  i32 result;
  DecodeEntry* table = nullptr;
  i32 bits;
  Built(const std::vector<u8>& lengths, int directCount, const u16* base, const u16* extra,
        int requested)
      : bits(requested) {
    result = BuildDecodeTable(lengths.data(), (i32)lengths.size(), directCount, base, extra,
                              &table, &bits);
  }
  ~Built() {
    if (result < 2) FreeDecodeTables(table);
  }
};

std::vector<u8> FixedLiteralLengths() {
  std::vector<u8> lengths(288, 8);
  for (int s = 144; s < 256; s++) lengths[s] = 9;
  for (int s = 256; s < 280; s++) lengths[s] = 7;
  return lengths;
}

TEST(DecodeTable, FixedLiteralCodeHasOneLevelOfSevenBitsAnd104SubTables) {
  Built b(FixedLiteralLengths(), 257, LengthBase, LengthExtraBits, 7);
  ASSERT_EQ(b.result, 0);
  EXPECT_EQ(b.bits, 7);
  EXPECT_EQ(TableCount(b.table, b.bits), 105);
  std::set<const DecodeEntry*> oneBit, twoBit;
  int direct = 0;
  for (int i = 0; i < 128; i++) {
    const DecodeEntry& e = b.table[i];
    if (e.kind == 17) oneBit.insert(SubTable(b.table, e));
    else if (e.kind == 18) twoBit.insert(SubTable(b.table, e));
    else direct++;
    if (e.kind >= 17) {
      EXPECT_EQ(e.dropBits, 7);
    }
  }
  EXPECT_EQ(direct, 24);  // the seven-bit codes, symbols 256..279
  EXPECT_EQ(oneBit.size(), 76u);
  EXPECT_EQ(twoBit.size(), 28u);

  // Through the tables to a few symbols: code 0000000 is the end of
  // block; 0011 0000 literal 0; 1100 0101 length symbol 285 (258, no extra
  // bits); 1100 0110 and 1100 0111 are 286 and 287, invalid.
  int used;
  const DecodeEntry* e = Lookup(b.table, 7, 0, &used);
  EXPECT_EQ(e->kind, kKindEnd);
  EXPECT_EQ(e->value, 256);
  EXPECT_EQ(used, 7);
  e = Lookup(b.table, 7, 0x0C, &used);  // 00110000 reversed
  EXPECT_EQ(e->kind, kKindLiteral);
  EXPECT_EQ(e->value, 0);
  EXPECT_EQ(used, 8);
  e = Lookup(b.table, 7, 0xA3, &used);  // 11000101 reversed
  EXPECT_EQ(e->kind, 0);
  EXPECT_EQ(e->value, 258);
  EXPECT_EQ(Lookup(b.table, 7, 0x63, &used)->kind, kKindInvalid);  // 11000110
  EXPECT_EQ(Lookup(b.table, 7, 0xE3, &used)->kind, kKindInvalid);  // 11000111
  e = Lookup(b.table, 7, 0x1FF, &used);  // 111111111: literal 255
  EXPECT_EQ(e->value, 255);
  EXPECT_EQ(used, 9);
}

TEST(DecodeTable, FixedDistanceCodeIsIncompleteWithTwoSpareCodes) {
  Built b(std::vector<u8>(30, 5), 0, DistanceBase, DistanceExtraBits, 5);
  ASSERT_EQ(b.result, 1);
  EXPECT_EQ(b.bits, 5);
  EXPECT_EQ(TableCount(b.table, b.bits), 1);
  EXPECT_EQ(b.table[0x0F].kind, kKindInvalid);  // 11110 reversed: 01111
  EXPECT_EQ(b.table[0x1F].kind, kKindInvalid);  // 11111
  EXPECT_EQ(b.table[0].value, 1);               // 00000: distance 1
  EXPECT_EQ(b.table[0x17].kind, 13);            // 11101: symbol 29, 13 extra bits
  EXPECT_EQ(b.table[0x17].value, 24577);
}

// Small codes whose tables can be given entry by entry (kind/value, or 99).
TEST(DecodeTable, ShapesOfSmallCodes) {
  struct Row {
    const char* what;
    std::vector<u8> lengths;
    int requested;
    i32 result;
    i32 bits;
    std::vector<int> values;  // value per first-level index, -1 for kind 99
  } rows[] = {
      {"a single code of length 1", {0, 0, 1, 0}, 7, 0, 1, {2, -1}},
      {"lengths 1 and 2", {1, 2}, 2, 1, 2, {0, 1, 0, -1}},
      {"lengths 1 and 2, wide request", {1, 2}, 9, 1, 2, {0, 1, 0, -1}},
      {"a complete code 1, 2, 2", {2, 1, 2}, 7, 0, 2, {1, 0, 1, 2}},
      {"request clamped down to the longest", {3, 3, 3, 3, 3, 3, 3, 3}, 9, 0, 3,
       {0, 4, 2, 6, 1, 5, 3, 7}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Built b(row.lengths, (int)row.lengths.size(), nullptr, nullptr, row.requested);
    ASSERT_EQ(b.result, row.result);
    ASSERT_EQ(b.bits, row.bits);
    EXPECT_EQ(TableCount(b.table, b.bits), 1);
    for (size_t i = 0; i < row.values.size(); i++) {
      if (row.values[i] < 0) {
        EXPECT_EQ(b.table[i].kind, kKindInvalid) << i;
      } else {
        EXPECT_EQ(b.table[i].kind, kKindLiteral) << i;
        EXPECT_EQ(b.table[i].value, row.values[i]) << i;
      }
    }
  }
}

TEST(DecodeTable, RequestBelowTheShortestLengthIsRaised) {
  std::vector<u8> lengths(256, 8);
  Built b(lengths, 256, nullptr, nullptr, 7);
  EXPECT_EQ(b.result, 0);
  EXPECT_EQ(b.bits, 8);
  EXPECT_EQ(TableCount(b.table, b.bits), 1);
}

TEST(DecodeTable, OverSubscribedAndEmptyCodesAllocateNothing) {
  DecodeEntry* sentinel = (DecodeEntry*)&sentinel;
  DecodeEntry* table = sentinel;
  u8 three[] = {1, 1, 1};
  i32 bits = 7;
  EXPECT_EQ(BuildDecodeTable(three, 3, 3, nullptr, nullptr, &table, &bits), 2);
  EXPECT_EQ(table, sentinel);  // not set
  EXPECT_EQ(bits, 1);          // the clamped width is reported all the same
  u8 none[] = {0, 0, 0, 0};
  bits = 7;
  EXPECT_EQ(BuildDecodeTable(none, 4, 4, nullptr, nullptr, &table, &bits), 0);
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(bits, 0);
  FreeDecodeTables(nullptr);
}

// Every code that DEFLATE can send (lengths up to 15), random and extreme,
// decodes canonically at every requested width the inflater uses.
TEST(DecodeTable, RandomCodesDecodeCanonically) {
  std::mt19937 rng(1951);
  std::vector<std::vector<int>> codes;
  // One code of each length 1..15 (a chain of ever longer codes) and flat codes.
  std::vector<int> chain;
  for (int n = 1; n <= 15; n++) chain.push_back(n);
  chain.push_back(15);
  codes.push_back(chain);
  codes.push_back(std::vector<int>(286, 9));
  codes.push_back(std::vector<int>(19, 7));
  for (int i = 0; i < 400; i++) {
    // Random complete codes from random splitting, some made incomplete or
    // over-subscribed by changing one length.
    int count = 2 + (int)(rng() % 287);
    std::vector<int> lengths(count, 0);
    std::vector<int> open = {0};  // lengths of the unsplit leaves
    while ((int)open.size() < count && !open.empty()) {
      size_t pick = rng() % open.size();
      if (open[pick] >= 15) break;
      int d = ++open[pick];
      open.push_back(d);
    }
    for (size_t k = 0; k < open.size() && k < (size_t)count; k++) lengths[rng() % count] = open[k];
    if (i % 3 == 1) lengths[rng() % count] = 1 + rng() % 15;
    codes.push_back(lengths);
  }
  for (const auto& lengths : codes)
    for (int requested : {5, 6, 7, 9})
      ASSERT_EQ(CheckTables(lengths, requested), "") << "requested " << requested;
}

}  // namespace
