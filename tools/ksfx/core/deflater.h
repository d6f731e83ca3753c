// Raw DEFLATE compression of one entry's bytes, and their CRC-32, one file
// per library: libdeflate on Linux (deflater_libdeflate.cpp), zlib in ksfx.exe
// (deflater_zlib.cpp), for which Debian's cross compiler has no libdeflate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The highest level DeflateBuffer takes; zlib's levels stop at 9, so there
// 10 to 12 compress as 9.
const int kHighestLevel = 12;

// Whether DeflateBuffer is zlib's (and a second opinion from zlib would
// say the same).
bool DeflaterIsZlib();

// data[0..size) compressed at level (1..kHighestLevel) into out as one
// raw DEFLATE stream. False when the stream would not be shorter than
// size: the entry is then better stored (out is left empty).
bool DeflateBuffer(const uint8_t* data, size_t size, int level, std::vector<uint8_t>& out);

// data[start..end) at level as one piece of a larger stream, in bytes of
// their own: the stream's end when final, else blocks that more may follow,
// ending on a byte boundary with an empty stored block. zlib's piece
// reaches into the 32 KiB before start for its matches; libdeflate, which
// takes no window, starts afresh. The bytes depend on the data and the
// level alone.
void DeflatePiece(const uint8_t* data, size_t start, size_t end, bool final, int level,
                  std::vector<uint8_t>& out);

// The CRC-32 of data[0..size), by the same library (both step it far
// faster than a table a byte or a word at a time).
uint32_t DeflaterCrc32(const uint8_t* data, size_t size);
