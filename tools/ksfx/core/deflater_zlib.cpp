// The deflater of ksfx.exe: zlib, the only DEFLATE library Debian builds
// for the cross compiler.
#include "deflater.h"

#include "zlib_deflater.h"

bool DeflaterIsZlib() { return true; }

bool DeflateBuffer(const uint8_t* data, size_t size, int level, std::vector<uint8_t>& out) {
  return ZlibDeflate(data, size, level, out);
}

void DeflatePiece(const uint8_t* data, size_t start, size_t end, bool final, int level,
                  std::vector<uint8_t>& out) {
  ZlibDeflatePiece(data, start, end, final, level, out);
}
