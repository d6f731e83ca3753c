// Simple case folding over a table of runs, searched by first code point.
#include "extract/case_folding.h"

#include "extract/case_folding_table.h"
#include "extract/name_form.h"

namespace {

u32 RunFirst(const CaseRun& run) { return (run.flags & kCaseRunPlane1 ? 0x10000u : 0) | run.first; }

}  // namespace

u32 FoldCase(u32 codePoint) {
  // The last run that starts at or before the code point.
  int low = 0, high = (int)(sizeof kCaseRuns / sizeof kCaseRuns[0]);
  while (low < high) {
    int middle = (low + high) / 2;
    if (RunFirst(kCaseRuns[middle]) <= codePoint)
      low = middle + 1;
    else
      high = middle;
  }
  if (low == 0) return codePoint;
  const CaseRun& run = kCaseRuns[low - 1];
  u32 step = run.flags & kCaseRunStride2 ? 2 : 1;
  u32 at = codePoint - RunFirst(run);
  if (at % step || at / step >= run.length) return codePoint;
  return (RunFirst(run) - run.first) + run.folded + at;
}

int NextCodePoint(const u8* text, int length, u32* codePoint) {
  u8 c = text[0];
  int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  *codePoint = c < 0x80 ? c : kNoCharacter + c;
  if (more == 0 || more >= length || !IsValidUtf8(text, more + 1)) return 1;
  u32 value = c & (0x3F >> more);
  for (int i = 1; i <= more; i++) value = value << 6 | (text[i] & 0x3F);
  *codePoint = value;
  return more + 1;
}
