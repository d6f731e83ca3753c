// Fuzz target: any list of code lengths (the first byte picks the
// requested width) must give tables that decode canonically, or the
// right failure result.
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "table_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 289) return 0;
  std::vector<int> lengths;
  for (size_t i = 1; i < size; i++) lengths.push_back(data[i] % 16);
  if (!CheckTables(lengths, 1 + data[0] % 16).empty()) abort();
  return 0;
}
