// The written files as a hash set of 64-bit keys of their folded names and
// of their identities: eight bytes a slot, at most half the slots in use,
// the table doubling as it fills. Two names, two identities, or a name and
// an identity share a key only by a 64-bit hash collision.
#include "extract/written_files.h"

#include <stdlib.h>
#include <string.h>

#include "common/types.h"
#include "platform/platform.h"

namespace {

typedef uint64_t u64;

u64* slots;      // keys, 0 for an empty slot
u32 slotCount;   // a power of two, or 0 before the first file
u32 used;        // slots holding a key

// One step of FNV-1a (its 64-bit prime). Kept out of line: on 32-bit x86
// each 64-bit product is a dozen instructions.
__attribute__((noinline)) u64 Mix(u64 key, u32 unit) { return (key ^ unit) * 1099511628211ull; }

// FNV-1a over the folded name's components, the empty ones and "." left
// out: the components Windows itself drops. (A name of a path, at most
// kPathSize - 1 bytes, always fits the fold's room.)
u64 NameKey(const char* name) {
  uint16_t folded[kPathSize * 2];
  int length = PlatformFoldName(name, folded, kPathSize * 2);
  u64 key = 14695981039346656037ull, part = key;   // part: the key with the component so far
  int count = 0, dot = 0;
  for (int i = 0; i <= length; i++) {
    uint16_t unit = i < length ? folded[i] : '\\';
    if (unit == '\\') {
      if (count > 1 || (count == 1 && !dot)) key = Mix(part, '\\');
      part = key;
      count = 0;
    } else {
      dot = unit == '.';
      count++;
      part = Mix(part, unit);
    }
  }
  return key ? key : 1;
}

// FNV-1a over the identity's parts, from another start than a name's key.
u64 IdentityKey(const FileIdentity& identity) {
  u64 key = 0;
  for (int i = 0; i < 4; i++) key = Mix(key, identity.part[i]);
  return key ? key : 1;
}

// The slot of key in the table: where it is, or the empty one where it
// would go. The table is never full.
__attribute__((noinline)) u32 SlotOf(u64* table, u32 count, u64 key) {
  u32 i = (u32)(key ^ (key >> 32));
  for (;; i++) {
    i &= count - 1;
    if (!table[i] || table[i] == key) return i;
  }
}

// Puts key in the table of slotCount slots.
void Put(u64 key) {
  u32 i = SlotOf(slots, slotCount, key);
  used += !slots[i];
  slots[i] = key;
}

// Whether key is in the table.
int Holds(u64 key) { return slotCount && slots[SlotOf(slots, slotCount, key)] != 0; }

// Puts key in the table, which doubles first when it would be more than
// half full, its keys put again. 1, or 0 when memory ran out.
int Note(u64 key) {
  if ((used + 1) * 2 > slotCount) {
    u64* old = slots;
    u32 oldCount = slotCount;
    u32 count = slotCount ? slotCount * 2 : 256;
    slots = (u64*)calloc(count, sizeof(u64));
    if (!slots) {
      slots = old;
      return 0;
    }
    slotCount = count;
    used = 0;
    for (u32 i = 0; i < oldCount; i++)
      if (old[i]) Put(old[i]);
    free(old);
  }
  Put(key);
  return 1;
}

}  // namespace

int IsWrittenThisRun(const char* name) { return Holds(NameKey(name)); }

int IsWrittenFile(const FileIdentity& identity) { return Holds(IdentityKey(identity)); }

int NoteWritten(const char* name, const FileIdentity* identity) {
  return Note(NameKey(name)) && (!identity || Note(IdentityKey(*identity)));
}

void ForgetWrittenFiles() {
  free(slots);
  slots = 0;
  slotCount = used = 0;
}
