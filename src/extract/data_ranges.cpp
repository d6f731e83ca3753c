// The claimed spans, kept sorted by start in an array that doubles as it
// fills: archives list their entries mostly in file order, so a claim is
// usually appended, and a check is a binary search. Sixteen bytes an entry.
#include "extract/data_ranges.h"

#include <stdlib.h>
#include <string.h>

namespace {

struct Span {
  u64 begin, end;
};

Span* spans;     // claimed spans, disjoint, sorted by begin
i32 spanCount;   // spans in use
i32 spanRoom;    // spans allocated

// The index of the first span that ends after begin (spanCount if none).
i32 FirstEndingAfter(u64 begin) {
  i32 low = 0, high = spanCount;
  while (low < high) {
    i32 middle = (low + high) / 2;
    if (spans[middle].end > begin)
      high = middle;
    else
      low = middle + 1;
  }
  return low;
}

}  // namespace

int OverlapsClaimedData(u64 begin, u64 end) {
  if (end <= begin) end = begin + 1;   // an empty span still names its first byte
  i32 i = FirstEndingAfter(begin);
  return i < spanCount && spans[i].begin < end;
}

int ClaimData(u64 begin, u64 end) {
  if (end <= begin) end = begin + 1;
  if (spanCount == spanRoom) {
    i32 room = spanRoom ? spanRoom * 2 : 64;
    Span* grown = (Span*)realloc(spans, (size_t)room * sizeof(Span));
    if (!grown) return 0;
    spans = grown;
    spanRoom = room;
  }
  i32 i = FirstEndingAfter(begin);
  memmove(spans + i + 1, spans + i, (size_t)(spanCount - i) * sizeof(Span));
  spans[i].begin = begin;
  spans[i].end = end;
  spanCount++;
  return 1;
}

void ForgetClaimedData() {
  free(spans);
  spans = 0;
  spanCount = spanRoom = 0;
}
