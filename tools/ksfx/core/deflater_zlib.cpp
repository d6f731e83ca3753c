// The deflater of ksfx.exe: zlib, the only DEFLATE library Debian builds
// for the cross compiler.
#include "deflater.h"

#include <algorithm>
#include <zlib.h>

#include "zlib_deflater.h"

bool DeflaterIsZlib() { return true; }

bool DeflateBuffer(const uint8_t* data, size_t size, int level, std::vector<uint8_t>& out) {
  return ZlibDeflate(data, size, level, out);
}

void DeflatePiece(const uint8_t* data, size_t start, size_t end, bool final, int level,
                  std::vector<uint8_t>& out) {
  ZlibDeflatePiece(data, start, end, final, level, out);
}

uint32_t DeflaterCrc32(const uint8_t* data, size_t size) {
  uLong crc = crc32(0, Z_NULL, 0);
  // zlib counts in 32 bits: larger buffers in steps.
  for (size_t at = 0; at < size; at += 1u << 30) crc = crc32(crc, data + at, (uInt)std::min(size - at, (size_t)1 << 30));
  return (uint32_t)crc;
}
