// Fuzz target: any bytes as the raw DEFLATE data of an entry, plain or
// encrypted, read in pieces of several sizes. The inflater must end (no
// hang), stay within its memory (the sanitizers), write full windows at
// consecutive offsets, stay within DEFLATE's expansion bound, and decode
// whatever zlib accepts to zlib's bytes.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <string>

#include "crypt/crypt.h"
#include "inflate/inflate.h"
#include "stream_double.h"
#include "zlib_inflate.h"

namespace {

void Require(bool condition) {
  if (!condition) abort();
}

// The data as an encrypted entry holds it: each byte encrypted with the
// key stream of the given starting keys.
std::string Encrypt(const uint8_t* data, size_t size, const u32* start) {
  memcpy(keys, start, sizeof keys);
  std::string out((const char*)data, size);
  if (size) EncryptBuffer((u8*)&out[0], (i32)size);
  memcpy(keys, start, sizeof keys);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input's size picks how the stream arrives: in reads of 5,000 bytes
  // or fewer (as at a volume's end), plain or encrypted.
  static const size_t kReadSizes[4] = {5000, 1, 7, 1000};
  static const u32 kStart[3] = {0x12345678, 0x23456789, 0x34567890};
  bool encrypted = size / 4 % 2;
  std::string stream((const char*)data, size);
  BeginTestEntry(encrypted ? Encrypt(data, size, kStart) : stream, -1, encrypted);
  testInput.readSize = kReadSizes[size % 4];
  i32 result = Inflate();
  const std::string& ours = testOutput.bytes;
  Require(ours.size() <= (size + 10) * kExpansion);
  Require(!testOutput.outOfOrder);
  for (size_t i = 0; i + 1 < testOutput.writes.size(); i++)
    Require(testOutput.writes[i].count == 32768);
  Require(run.abortFlag == 0);  // data errors never stop the run

  if (!encrypted && testInput.readSize != 1) {
    // Reads come where a decoder that fetches each byte when its bits are
    // needed reads.
    std::vector<size_t> served = ServedAtEachWrite();
    BeginTestEntry(stream);
    testInput.readSize = 1;
    Inflate();
    Require(ReadsAsNeeded(ServedAtEachWrite(), served, kReadSizes[size % 4], size));
  }

  ZlibDecoded theirs = ZlibInflate(data, size);
  if (theirs.code == Z_STREAM_END) Require(result == 1 && ours == theirs.output);
  return 0;
}
