// No Zopfli in this build: --best is the deflater's best level alone.
#include "zopfli_parts.h"

bool ZopfliAvailable() { return false; }

BitRun ZopfliPart(const uint8_t*, size_t, size_t, bool) { return BitRun(); }
