// DEFLATE through zlib (a raw stream: negative window bits).
#include "zlib_deflater.h"

#include <algorithm>
#include <zlib.h>

bool ZlibDeflate(const uint8_t* data, size_t size, int level, std::vector<uint8_t>& out) {
  out.clear();
  if (size <= 1) return false;
  z_stream stream = {};
  if (deflateInit2(&stream, std::min(level, 9), Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  out.resize(size - 1);
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = (uInt)size;
  stream.next_out = out.data();
  stream.avail_out = (uInt)out.size();
  int result = deflate(&stream, Z_FINISH);
  size_t length = result == Z_STREAM_END ? stream.total_out : 0;
  deflateEnd(&stream);
  out.resize(length);
  return length > 0;
}
