// Zopfli's DEFLATE for ksfx pack --best, a part of an entry at a time so
// that the parts of one large file compress in parallel. One file per
// build: zopfli_parts.cpp links libzopfli; zopfli_none.cpp stands in
// where it is not packaged (ksfx.exe), and --best is then libdeflate's
// (or zlib's) best alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Bytes of an entry one part covers: Zopfli's own master block, so that
// the parts together give what one whole run would.
const size_t kZopfliPartSize = 1000000;

// A run of DEFLATE blocks ending anywhere in its last byte.
struct BitRun {
  std::vector<uint8_t> bytes;
  size_t bits = 0;            // bits used, from bit 0 of bytes[0]
};

// Whether this build has Zopfli.
bool ZopfliAvailable();

// The blocks of data[start..end), with data[..start) as the window their
// matches may reach into; the last of them final when final.
BitRun ZopfliPart(const uint8_t* data, size_t start, size_t end, bool final);
