// Building DEFLATE streams bit by bit, for tests and seed corpora.
#pragma once

#include <string>
#include <vector>

// Bits in the order DEFLATE sends them: fields least significant bit
// first, Huffman codes most significant bit first.
class BitWriter {
 public:
  // A field of count bits, least significant bit first.
  BitWriter& Bits(unsigned value, int count);
  // A Huffman code written as its bit string, first bit first ("110").
  BitWriter& Code(const char* bits);
  // A code of the given length and value, most significant bit first.
  BitWriter& Code(unsigned code, int length);
  // Zero bits up to the next byte boundary.
  BitWriter& Align();
  // Raw bytes (after Align).
  BitWriter& Bytes(const std::string& bytes);
  // The stream so far, the last byte padded with zero bits.
  std::string Done() const;

 private:
  std::string bytes_;
  unsigned pending_ = 0;
  int pendingBits_ = 0;
};

// The fixed codes of RFC 1951, 3.2.6.
void FixedLiteral(BitWriter& w, int symbol);
void FixedDistance(BitWriter& w, int symbol);

// The canonical codes of a list of code lengths: codes[s] for symbol s.
std::vector<unsigned> CanonicalCodes(const std::vector<int>& lengths);

// A dynamic block header (after its final bit and type) for the given
// literal/length and distance code lengths. The code lengths go out
// literally with a code-length code of sixteen 4-bit codes for 0..15.
void DynamicHeader(BitWriter& w, const std::vector<int>& literalLengths,
                   const std::vector<int>& distanceLengths);
// Lengths of n symbols: 0 except the listed {symbol, length} pairs.
std::vector<int> Lengths(int n, std::initializer_list<std::pair<int, int>> used);
