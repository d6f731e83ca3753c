/*
 * Packs bits into bytes and writes DEFLATE codes and block headers on top of that. Everything goes
 * through the single-field Bits, so fields, codes and raw bytes can follow each other at any bit
 * position.
 */
#include "deflate_builder.h"

BitWriter& BitWriter::Bits(unsigned value, int count) {
  for (int i = 0; i < count; i++) {
    // The first bit sent lands in the byte's lowest position.
    pending_ |= ((value >> i) & 1) << pendingBits_;
    if (++pendingBits_ == 8) {
      bytes_ += (char)pending_;
      pending_ = 0;
      pendingBits_ = 0;
    }
  }
  return *this;
}

BitWriter& BitWriter::Code(const char* bits) {
  for (; *bits; bits++) Bits(*bits == '1', 1);
  return *this;
}

BitWriter& BitWriter::Code(unsigned code, int length) {
  for (int i = length - 1; i >= 0; i--) Bits(code >> i, 1);
  return *this;
}

// The outer % 8 adds nothing when already aligned; after 3 bits it adds 5.
BitWriter& BitWriter::Align() { return Bits(0, (8 - pendingBits_) % 8); }

BitWriter& BitWriter::Bytes(const std::string& bytes) {
  for (char c : bytes) Bits((unsigned char)c, 8);
  return *this;
}

std::string BitWriter::Done() const {
  // The writer stays unchanged, so more bits can follow.
  return pendingBits_ ? bytes_ + (char)pending_ : bytes_;
}

void FixedLiteral(BitWriter& w, int s) {
  if (s < 144) w.Code(0x30 + s, 8);
  else if (s < 256) w.Code(0x190 + s - 144, 9);
  else if (s < 280) w.Code(s - 256, 7);
  else w.Code(0xC0 + s - 280, 8);
}

void FixedDistance(BitWriter& w, int s) { w.Code(s, 5); }

std::vector<unsigned> CanonicalCodes(const std::vector<int>& lengths) {
  std::vector<unsigned> codes(lengths.size());
  unsigned code = 0;
  for (int length = 1; length <= 16; length++) {
    for (size_t s = 0; s < lengths.size(); s++)
      if (lengths[s] == length) codes[s] = code++;
    // Lengths {2, 1, 2} give symbol 1 code 0; the shift turns the next code, 1, into 10 for symbol
    // 0, then 11 for symbol 2.
    code <<= 1;
  }
  return codes;
}

void DynamicHeader(BitWriter& w, const std::vector<int>& literalLengths,
                   const std::vector<int>& distanceLengths) {
  w.Bits(literalLengths.size() - 257, 5);  // HLIT
  w.Bits(distanceLengths.size() - 1, 5);   // HDIST
  w.Bits(19 - 4, 4);                       // HCLEN: all 19 code-length code lengths
  // In the order 16, 17, 18, 0, 8, 7, ...: 0 for the three repeat symbols,
  // 4 for each of 0..15.
  for (int i = 0; i < 19; i++) w.Bits(i < 3 ? 0 : 4, 3);
  // With sixteen 4-bit codes, the canonical code of each length is the length itself, so lengths
  // must be 0..15.
  for (int length : literalLengths) w.Code(length, 4);
  for (int length : distanceLengths) w.Code(length, 4);
}

std::vector<int> Lengths(int n, std::initializer_list<std::pair<int, int>> used) {
  std::vector<int> lengths(n, 0);
  for (auto [symbol, length] : used) lengths[symbol] = length;
  return lengths;
}
