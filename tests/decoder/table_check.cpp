/*
 * Checks decode tables against a canonical decoding worked out separately from the code lengths.
 * CheckTables has BuildDecodeTable build the tables, compares the result and lookup width, then
 * sends every bit string of the longest length through Lookup. It returns an empty string on
 * agreement, otherwise a description of the first mismatch. TableCount walks the same links as
 * Lookup, but to count tables.
 */
#include "table_check.h"

#include <set>

// A kind above kKindLiteral, other than kKindInvalid, links to a subtable indexed by kind -
// kKindLiteral bits. usedBits adds up the bits dropped at each link and at the final entry.
const DecodeEntry* Lookup(const DecodeEntry* table, int L, unsigned bits, int* usedBits) {
  const DecodeEntry* e = &table[bits & ((1u << L) - 1)];
  *usedBits = 0;
  while (e->kind > kKindLiteral && e->kind != kKindInvalid) {
    *usedBits += e->dropBits;
    bits >>= e->dropBits;
    e = &SubTable(table, *e)[bits & ((1u << (e->kind - kKindLiteral)) - 1)];
  }
  *usedBits += e->dropBits;
  return e;
}

namespace {

// The tables reached from level, in the tables whose first level is table.
void CollectTables(const DecodeEntry* table, const DecodeEntry* level, int width,
                   std::set<const DecodeEntry*>* seen) {
  // A table reached through several links is counted and walked once.
  if (!seen->insert(level).second) return;
  for (int i = 0; i < (1 << width); i++) {
    const DecodeEntry& e = level[i];
    if (e.kind > kKindLiteral && e.kind != kKindInvalid)
      CollectTables(table, SubTable(table, e), e.kind - kKindLiteral, seen);
  }
}

}  // namespace

int TableCount(const DecodeEntry* table, int L) {
  if (!table) return 0;
  std::set<const DecodeEntry*> seen;
  CollectTables(table, table, L, &seen);
  return (int)seen.size();
}

namespace {

// Canonical codes are numbered from their top bit, but the tables are indexed from the lowest: 001
// becomes 100.
unsigned Reverse(unsigned code, int length) {
  unsigned r = 0;
  for (int i = 0; i < length; i++) r |= ((code >> i) & 1) << (length - 1 - i);
  return r;
}

}  // namespace

std::string CheckTables(const std::vector<int>& lengths, int requestedBits) {
  int count = (int)lengths.size();
  std::vector<unsigned char> bytes(lengths.begin(), lengths.end());
  int longest = 0, shortest = 17;
  double kraft = 0;
  for (int length : lengths) {
    if (!length) continue;
    if (length > longest) longest = length;
    if (length < shortest) shortest = length;
    kraft += 1.0 / (1 << length);
  }
  // Starts non-null so that the empty-code check can tell that BuildDecodeTable cleared it.
  DecodeEntry* table = (DecodeEntry*)1;
  int L = requestedBits;
  i32 r = BuildDecodeTable(bytes.data(), count, count, nullptr, nullptr, &table, &L);
  if (!longest) return r == 0 && !table && L == 0 ? "" : "empty code: wrong result";
  int expectedL = requestedBits < shortest ? shortest : requestedBits;
  if (expectedL > longest) expectedL = longest;
  if (L != expectedL) return "lookupBits " + std::to_string(L);
  if (kraft > 1) return r == 2 ? "" : "over-subscribed code: result " + std::to_string(r);
  // An incomplete code is expected to return 1, unless its longest length is 1.
  int complete = kraft < 1 && longest != 1 ? 1 : 0;
  if (r != complete) return "result " + std::to_string(r);

  // The canonical decoding of every bit string of the longest length.
  std::vector<unsigned> codes(count);
  // Lengths 1, 2, 2 get codes 0, 10, 11, stored reversed as 0, 1, 3.
  unsigned code = 0;
  for (int length = 1; length <= 16; length++, code <<= 1)
    for (int s = 0; s < count; s++)
      if (lengths[s] == length) codes[s] = Reverse(code++, length);
  // A short code fills every index sharing its low bits: with longest 4, the two-bit code 1 fills
  // 1, 5, 9 and 13. Entries left at -1 belong to no symbol.
  std::vector<int> expected(1u << longest, -1);  // the symbol of each bit string
  for (int s = 0; s < count; s++)
    if (lengths[s])
      for (unsigned bits = codes[s]; bits < expected.size(); bits += 1u << lengths[s])
        expected[bits] = s;
  std::string failure;
  for (unsigned bits = 0; bits < expected.size() && failure.empty(); bits++) {
    int used;
    const DecodeEntry* e = Lookup(table, L, bits, &used);
    int symbol = expected[bits];
    if (symbol < 0) {
      if (e->kind != kKindInvalid || used > longest) failure = "unused code not 99";
    } else if (e->value != symbol || used != lengths[symbol] ||
               e->kind != (symbol < 256 ? kKindLiteral : kKindEnd)) {
      failure = "symbol " + std::to_string(symbol) + " decodes wrongly";
    }
  }
  FreeDecodeTables(table);
  return failure;
}
