/*
 * Feeds one raw deflate stream to zlib and gathers its output in 64 KB pieces, until zlib returns
 * anything but Z_OK or the output passes the bound.
 */
#include "zlib_inflate.h"

#include <zlib.h>

ZlibDecoded ZlibInflate(const void* stream, size_t size) {
  z_stream z = {};
  inflateInit2(&z, -15);
  z.next_in = (Bytef*)stream;
  z.avail_in = (uInt)size;
  ZlibDecoded d = {Z_OK, 0, ""};
  char buffer[65536];
  do {
    z.next_out = (Bytef*)buffer;
    z.avail_out = sizeof buffer;
    d.code = inflate(&z, Z_NO_FLUSH);
    d.output.append(buffer, sizeof buffer - z.avail_out);
  } while (d.code == Z_OK && d.output.size() <= (size + 10) * kExpansion);
  d.inputLeft = z.avail_in;
  inflateEnd(&z);
  return d;
}
