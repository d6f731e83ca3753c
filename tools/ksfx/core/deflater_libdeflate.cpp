// DEFLATE through libdeflate, whose levels 10 to 12 search far harder than
// zlib's 9.
#include "deflater.h"

#include <libdeflate.h>
#include <new>
#include <stdexcept>

#include "zlib_deflater.h"

namespace {

// A compressor of the given level for this thread, kept between calls:
// making one (up to a few MB at the higher levels) costs more than
// deflating a small file. libdeflate's output does not depend on what the
// compressor did before.
libdeflate_compressor* Compressor(int level) {
  struct Kept {
    int level = 0;
    libdeflate_compressor* compressor = nullptr;
    ~Kept() { libdeflate_free_compressor(compressor); }
  };
  thread_local Kept kept;
  if (kept.level != level) {
    libdeflate_free_compressor(kept.compressor);
    kept.compressor = libdeflate_alloc_compressor(level);
    kept.level = kept.compressor ? level : 0;
  }
  return kept.compressor;
}

}  // namespace

bool DeflaterIsZlib() { return false; }

bool DeflateBuffer(const uint8_t* data, size_t size, int level, std::vector<uint8_t>& out) {
  out.clear();
  if (size == 0) return false;
  libdeflate_compressor* compressor = Compressor(level);
  if (!compressor) return false;
  // Room for one byte less than the input: a stream that does not fit is
  // no gain over storing.
  out.resize(size - 1);
  size_t length = size > 1 ? libdeflate_deflate_compress(compressor, data, size, out.data(), out.size()) : 0;
  out.resize(length);
  return length > 0;
}

void DeflatePiece(const uint8_t* data, size_t start, size_t end, bool final, int level,
                  std::vector<uint8_t>& out) {
  libdeflate_compressor* compressor = Compressor(level);
  if (!compressor) throw std::bad_alloc();
  // A whole stream of the piece alone (libdeflate takes no window), whose
  // last block is then reopened for the next piece to follow.
  out.resize(libdeflate_deflate_compress_bound(compressor, end - start));
  size_t length = libdeflate_deflate_compress(compressor, data + start, end - start, out.data(), out.size());
  out.resize(length);
  if (length == 0 || (!final && !ReopenStream(out))) throw std::logic_error("libdeflate gave no whole stream");
}

uint32_t DeflaterCrc32(const uint8_t* data, size_t size) { return libdeflate_crc32(0, data, size); }
