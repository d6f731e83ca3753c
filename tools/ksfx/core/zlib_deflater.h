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
