// zlib's raw inflate, the control our decoder is held against: what it
// makes of a whole stream.
#pragma once

#include <stddef.h>

#include <string>

// Two input bits make at most 258 bytes, and a decoder may read ten zero
// bytes past the data: no stream of n bytes decodes to more than
// (n + 10) * kExpansion bytes.
const size_t kExpansion = 258 / 2 * 8;

struct ZlibDecoded {
  int code;           // inflate's last result; Z_STREAM_END once the final block has ended
  size_t inputLeft;   // bytes of the stream it did not take
  std::string output;
};

// Decodes until the stream ends or fails, or the output passes the bound.
ZlibDecoded ZlibInflate(const void* stream, size_t size);

inline ZlibDecoded ZlibInflate(const std::string& stream) {
  return ZlibInflate(stream.data(), stream.size());
}
