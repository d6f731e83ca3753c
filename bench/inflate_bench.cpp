// Output throughput of Inflate beside zlib's raw inflate and libdeflate,
// single-threaded and in memory, on the DEFLATE streams of each kind of
// content (deflate_streams.py). Ours and zlib run per entry as an
// extractor would, each reading the stream through a copy into its input
// buffer and copying its output into memory: ours through the inline
// NextInputByte over refills of 5,000 bytes and a WriteOutputAt that copies
// each 32 KB window; zlib through reads of 64 KB and a 32 KB output buffer
// copied whenever it fills. libdeflate (whole buffers only) reads the
// stream in place and writes straight into the output, a reference figure.
// Rounds are interleaved; the figures are medians, the ratio (zlib's time
// over ours) the median of the rounds' ratios.
#include <libdeflate.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "inflate/inflate.h"
#include "memory_io.h"

namespace {

struct Stream {
  const u8* data;
  u32 size;
  u32 outputSize;
};

struct Kind {
  std::string name;
  std::string bytes;
  std::vector<Stream> streams;
  double output = 0;
};

const char* kKinds[] = {"text", "binaries", "media", "records", "logs",
                        "random", "small-files", "tiny-fixed-blocks"};

bool Load(const std::string& path, Kind* kind) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::stringstream s;
  s << f.rdbuf();
  kind->bytes = s.str();
  for (size_t at = 0; at + 8 <= kind->bytes.size();) {
    Stream st;
    memcpy(&st.size, &kind->bytes[at], 4);
    memcpy(&st.outputSize, &kind->bytes[at + 4], 4);
    st.data = (const u8*)&kind->bytes[at + 8];
    at += 8 + st.size;
    kind->streams.push_back(st);
    kind->output += st.outputSize;
  }
  return true;
}

bool Ours(const Stream& s, u8* out) {
  BeginMemoryEntry(s.data, (i32)s.size, out);
  return Inflate() == 1;
}

bool Zlib(const Stream& s, u8* out) {
  static u8 input[65536];
  static u8 buffer[32768];
  z_stream z = {};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  u32 read = 0;
  int r;
  do {
    if (z.avail_in == 0 && read < s.size) {
      u32 n = std::min<u32>(s.size - read, sizeof input);
      ReadFromMemory(input, s.data + read, (i32)n);
      read += n;
      z.next_in = input;
      z.avail_in = n;
    }
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    r = inflate(&z, Z_NO_FLUSH);
    size_t n = sizeof buffer - z.avail_out;
    memcpy(out, buffer, n);
    out += n;
  } while (r == Z_OK);
  inflateEnd(&z);
  return r == Z_STREAM_END;
}

libdeflate_decompressor* decompressor;

bool Libdeflate(const Stream& s, u8* out) {
  return libdeflate_deflate_decompress(decompressor, s.data, s.size, out, s.outputSize,
                                       nullptr) == LIBDEFLATE_SUCCESS;
}

typedef bool (*Decoder)(const Stream&, u8*);

double Seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

double Time(Decoder decode, const Kind& kind, u8* out) {
  double start = Seconds();
  for (const Stream& s : kind.streams)
    if (!decode(s, out)) {
      fprintf(stderr, "%s: a stream failed to decode\n", kind.name.c_str());
      exit(1);
    }
  return Seconds() - start;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s STREAMS-FOLDER [ROUNDS [KIND...]]\n", argv[0]);
    return 2;
  }
  int rounds = argc > 2 ? atoi(argv[2]) : 7;
  decompressor = libdeflate_alloc_decompressor();
  const Decoder decoders[3] = {Ours, Zlib, Libdeflate};
  std::vector<double> ratios;
  printf("%-18s %9s %14s %14s %14s %8s\n", "kind", "MB", "inflate MB/s", "zlib MB/s",
         "libdeflate MB/s", "ratio");
  std::vector<std::string> names(kKinds, kKinds + sizeof kKinds / sizeof *kKinds);
  if (argc > 3) names.assign(argv + 3, argv + argc);
  for (const std::string& name : names) {
    Kind kind;
    kind.name = name;
    if (!Load(std::string(argv[1]) + "/" + name + ".streams", &kind)) {
      fprintf(stderr, "%s: no streams\n", name.c_str());
      return 1;
    }
    u32 largest = 0;
    for (const Stream& s : kind.streams) largest = std::max(largest, s.outputSize);
    std::vector<u8> out(largest + 1), check(largest + 1);
    // Every decoder gives the same bytes before any is timed.
    for (const Stream& s : kind.streams)
      for (int d = 1; d < 3; d++)
        if (!Ours(s, out.data()) || !decoders[d](s, check.data()) ||
            memcmp(out.data(), check.data(), s.outputSize) != 0) {
          fprintf(stderr, "%s: decoders disagree\n", name.c_str());
          return 1;
        }
    std::vector<double> times[3];
    for (int r = 0; r < rounds; r++)
      for (int i = 0; i < 3; i++) {
        int d = (r + i) % 3;
        times[d].push_back(Time(decoders[d], kind, out.data()));
      }
    double mb = kind.output / 1e6;
    // The ratio of each round's zlib time to ours, whose median is less
    // disturbed by the machine's load than a ratio of medians.
    std::vector<double> roundRatios;
    for (int r = 0; r < rounds; r++) roundRatios.push_back(times[1][r] / times[0][r]);
    double ratio = Median(roundRatios);
    ratios.push_back(ratio);
    printf("%-18s %9.1f %14.0f %14.0f %14.0f %8.2f\n", name.c_str(), mb, mb / Median(times[0]),
           mb / Median(times[1]), mb / Median(times[2]), ratio);
    fflush(stdout);
  }
  libdeflate_free_decompressor(decompressor);
  printf("inflate vs zlib: min %.2f median %.2f\n", *std::min_element(ratios.begin(), ratios.end()),
         Median(ratios));
  return 0;
}
