// DEFLATE through zlib (a raw stream: negative window bits).
#include "zlib_deflater.h"

#include <algorithm>
#include <new>
#include <zlib.h>

namespace {

// A deflate stream of the given level for this thread, kept between calls
// and reset for each (deflateReset gives what a new stream would): making
// one costs more than deflating a small file.
z_stream* Deflater(int level) {
  struct Kept {
    int level = 0;
    z_stream stream = {};
    ~Kept() {
      if (level) deflateEnd(&stream);
    }
  };
  thread_local Kept kept;
  level = std::min(level, 9);
  if (kept.level != level) {
    if (kept.level) deflateEnd(&kept.stream);
    kept.stream = z_stream();
    kept.level = 0;
    if (deflateInit2(&kept.stream, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
    kept.level = level;
  } else {
    deflateReset(&kept.stream);
  }
  return &kept.stream;
}

}  // namespace

bool ZlibDeflate(const uint8_t* data, size_t size, int level, std::vector<uint8_t>& out) {
  out.clear();
  if (size <= 1) return false;
  z_stream& stream = *Deflater(level);
  out.resize(size - 1);
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = (uInt)size;
  stream.next_out = out.data();
  stream.avail_out = (uInt)out.size();
  int result = deflate(&stream, Z_FINISH);
  size_t length = result == Z_STREAM_END ? stream.total_out : 0;
  out.resize(length);
  return length > 0;
}

void ZlibDeflatePiece(const uint8_t* data, size_t start, size_t end, bool final, int level,
                      std::vector<uint8_t>& out) {
  z_stream& stream = *Deflater(level);
  size_t window = std::min(start, (size_t)32768);
  if (window) deflateSetDictionary(&stream, data + start - window, (uInt)window);
  // Room for the whole stream and the sync flush's five bytes in one call.
  out.resize(deflateBound(&stream, (uLong)(end - start)) + 16);
  stream.next_in = const_cast<Bytef*>(data + start);
  stream.avail_in = (uInt)(end - start);
  stream.next_out = out.data();
  stream.avail_out = (uInt)out.size();
  deflate(&stream, final ? Z_FINISH : Z_SYNC_FLUSH);
  out.resize(stream.total_out);
}

bool ReopenStream(std::vector<uint8_t>& stream) {
  z_stream z = {};
  if (inflateInit2(&z, -15) != Z_OK) throw std::bad_alloc();
  // Output is decoded into this and dropped: only where the blocks begin counts.
  std::vector<uint8_t> sink(1 << 16);
  z.next_in = stream.data();
  z.avail_in = (uInt)stream.size();
  // Inflating block by block (Z_BLOCK), zlib stops after each block's end
  // (data_type 128 set, its low 3 bits the unused bits of the last byte
  // taken): there the next block's header begins, or the stream ends.
  uint64_t lastBlock = 0, end = 0;
  int result;
  do {
    z.next_out = sink.data();
    z.avail_out = (uInt)sink.size();
    result = inflate(&z, Z_BLOCK);
    uint64_t at = (uint64_t)(stream.size() - z.avail_in) * 8 - (uint64_t)(z.data_type & 7);
    // With 64 set too the block that ended was the last: the stream's end.
    if (z.data_type & 128) (z.data_type & 64 ? end : lastBlock) = at;
  } while (result == Z_OK || (result == Z_BUF_ERROR && z.avail_out == 0));
  inflateEnd(&z);
  if (result != Z_STREAM_END || end == 0) return false;
  stream[lastBlock / 8] &= (uint8_t)~(1u << (lastBlock % 8));   // BFINAL
  // The empty stored block: three zero header bits, zeros to the byte's end,
  // then LEN 0 and NLEN 0xFFFF.
  stream.resize((end + 7) / 8);
  unsigned used = end % 8;
  if (used) stream.back() &= (uint8_t)((1u << used) - 1);
  if (used == 0 || used > 5) stream.push_back(0);
  for (uint8_t byte : {0x00, 0x00, 0xFF, 0xFF}) stream.push_back(byte);
  return true;
}

uint32_t CombineCrc(uint32_t first, uint32_t second, size_t secondLength) {
  return (uint32_t)crc32_combine(first, second, (z_off_t)secondLength);
}
