// Fuzz target: any bytes as the raw DEFLATE data of an entry. The inflater
// must end (no hang), stay within its memory (the sanitizers), write full
// windows at consecutive offsets, stay within DEFLATE's expansion bound,
// and decode whatever zlib accepts to zlib's bytes.
#include <stdint.h>
#include <stdlib.h>
#include <zlib.h>

#include <string>

#include "inflate/inflate.h"
#include "stream_double.h"

namespace {

// Two input bits make at most 258 bytes; the decoder may read ten zero
// bytes past the data.
const size_t kExpansion = 258 / 2 * 8;

void Require(bool condition) {
  if (!condition) abort();
}

// zlib's raw inflate: true and its output when it reaches the final
// block's end.
bool ZlibInflate(const uint8_t* data, size_t size, std::string* output) {
  z_stream z = {};
  inflateInit2(&z, -15);
  z.next_in = (Bytef*)data;
  z.avail_in = (uInt)size;
  char buffer[65536];
  int r;
  do {
    z.next_out = (Bytef*)buffer;
    z.avail_out = sizeof buffer;
    r = inflate(&z, Z_NO_FLUSH);
    output->append(buffer, sizeof buffer - z.avail_out);
  } while (r == Z_OK && output->size() <= (size + 10) * kExpansion);
  inflateEnd(&z);
  return r == Z_STREAM_END;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BeginTestEntry(std::string((const char*)data, size));
  i32 result = Inflate();
  const std::string& ours = testOutput.bytes;
  Require(ours.size() <= (size + 10) * kExpansion);
  Require(!testOutput.outOfOrder);
  for (size_t i = 0; i + 1 < testOutput.writes.size(); i++)
    Require(testOutput.writes[i].count == 32768);
  Require(run.abortFlag == 0);  // data errors never stop the run

  std::string theirs;
  if (ZlibInflate(data, size, &theirs)) Require(result == 1 && ours == theirs);
  return 0;
}
