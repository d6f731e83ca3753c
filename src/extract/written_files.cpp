// The written files as a hash set of 64-bit keys of their folded names:
// eight bytes a slot, at most half the slots in use, the table doubling as
// it fills. Two names share a key only by a 64-bit hash collision.
#include "extract/written_files.h"

#include <stdlib.h>
#include <string.h>

#include "common/types.h"
#include "extract/case_folding.h"

namespace {

typedef uint64_t u64;

u64* slots;      // keys, 0 for an empty slot
u32 slotCount;   // a power of two, or 0 before the first file
u32 used;        // slots holding a key

// FNV-1a over the folded code points of the name's components, the empty
// ones and "." left out: the components Windows itself drops.
u64 NameKey(const char* name) {
  const u8* text = (const u8*)name;
  int length = (int)strlen(name);
  u64 key = 14695981039346656037ull;
  for (int at = 0; at < length;) {
    int end = at;
    while (end < length && text[end] != '\\') end++;
    if (end > at && !(end - at == 1 && text[at] == '.')) {
      for (int i = at; i < end;) {
        u32 c;
        i += NextCodePoint(text + i, end - i, &c);
        c = FoldCase(c);
        for (int b = 0; b < 4; b++) key = (key ^ ((c >> (8 * b)) & 0xFF)) * 1099511628211ull;
      }
      key = (key ^ '\\') * 1099511628211ull;
    }
    at = end + 1;
  }
  return key ? key : 1;
}

// The slot of key: where it is, or the empty one where it would go.
u32 SlotOf(u64* table, u32 count, u64 key) {
  u32 i = (u32)(key ^ (key >> 32)) & (count - 1);
  while (table[i] && table[i] != key) i = (i + 1) & (count - 1);
  return i;
}

int Grow() {
  u32 count = slotCount ? slotCount * 2 : 256;
  u64* table = (u64*)calloc(count, sizeof(u64));
  if (!table) return 0;
  for (u32 i = 0; i < slotCount; i++)
    if (slots[i]) table[SlotOf(table, count, slots[i])] = slots[i];
  free(slots);
  slots = table;
  slotCount = count;
  return 1;
}

}  // namespace

int IsWrittenThisRun(const char* name) {
  if (!slotCount) return 0;
  return slots[SlotOf(slots, slotCount, NameKey(name))] != 0;
}

int NoteWritten(const char* name) {
  if ((used + 1) * 2 > slotCount && !Grow()) return 0;
  u64 key = NameKey(name);
  u32 i = SlotOf(slots, slotCount, key);
  if (!slots[i]) used++;
  slots[i] = key;
  return 1;
}

void ForgetWrittenFiles() {
  free(slots);
  slots = 0;
  slotCount = used = 0;
}
