// Zopfli through libzopfli (Debian's libzopfli-dev).
#include "zopfli_parts.h"

#include <cstdlib>
#include <zopfli/deflate.h>

bool ZopfliAvailable() { return true; }

BitRun ZopfliPart(const uint8_t* data, size_t start, size_t end, bool final) {
  ZopfliOptions options;
  ZopfliInitOptions(&options);
  // No cap on the number of blocks: tables of code pages and similar
  // binaries change their statistics every few kilobytes, and a part
  // split into its 15 default blocks alone comes out up to a fifth larger.
  options.blocksplittingmax = 0;
  unsigned char bitPointer = 0;   // the next bit within the last byte; 0: the last byte is full
  unsigned char* out = nullptr;
  size_t outSize = 0;
  // Block type 2: dynamic Huffman codes, the block splitter deciding.
  ZopfliDeflatePart(&options, 2, final ? 1 : 0, data, start, end, &bitPointer, &out, &outSize);
  BitRun run;
  run.bytes.assign(out, out + outSize);
  run.bits = outSize * 8 - (bitPointer ? 8 - bitPointer : 0);
  std::free(out);
  return run;
}
