// Raw DEFLATE through zlib, in both builds: ksfx.exe's deflater, and on
// Linux the second opinion at levels 1 to 9, where zlib's longer hash
// chains sometimes find the shorter stream (structured text: CSV, JSON, XML).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// data[0..size) at level (above 9: 9) into out as one raw DEFLATE
// stream; false (out empty) when it would not be shorter than size.
bool ZlibDeflate(const uint8_t* data, size_t size, int level, std::vector<uint8_t>& out);

// data[start..end) at level (above 9: 9) into out as DEFLATE blocks whose
// matches may reach into the 32 KiB before start: one piece of a larger
// stream. A final piece ends the stream; any other ends with an empty
// stored block on a byte boundary (a sync flush), so that the next piece's
// blocks follow it at a byte.
void ZlibDeflatePiece(const uint8_t* data, size_t start, size_t end, bool final, int level,
                      std::vector<uint8_t>& out);

// stream, a whole raw DEFLATE stream, made a piece that more blocks may
// follow: its final block no longer final, an empty stored block after it
// on a byte boundary. False when stream does not decode as one.
bool ReopenStream(std::vector<uint8_t>& stream);

// The CRC-32 of two pieces one after the other, from the CRC-32 of each
// and the second one's length (below 2 GiB: zlib's z_off_t is 32 bits in
// ksfx.exe).
uint32_t CombineCrc(uint32_t first, uint32_t second, size_t secondLength);
