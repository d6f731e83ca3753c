// Building and releasing the decoding tables of canonical prefix codes.
#include "inflate/huffman.h"

#include <stdlib.h>
#include <string.h>

namespace {

const i32 kMaxLength = 15;  // longest code length DEFLATE sends
const i32 kMaxSymbols = 288;

// The allocation that the tables of one code are cut from, grown as they
// need: a link holds its sub-table's index in it, which stays true when the
// allocation moves. With lengths of at most 15 the tables of any code take
// at most 65,534 entries (one code of each length from 1 to 15 and the
// spare codes, in tables of one bit each), so that an index fits in 16 bits.
static_assert(sizeof(DecodeEntry) == 4, "an entry is stored as one word");

struct TableSpace {
  DecodeEntry* entries;
  i32 used;
  i32 room;
};

// The index of a new table of 2^width entries; -1 when memory is exhausted.
i32 NewTable(i32 width, TableSpace* space) {
  i32 size = 1 << width;
  if (space->used + size > space->room) {
    i32 room = space->room * 2;
    while (space->used + size > room) room *= 2;
    DecodeEntry* grown = (DecodeEntry*)realloc(space->entries, sizeof(DecodeEntry) * room);
    if (!grown) return -1;
    space->entries = grown;
    space->room = room;
  }
  i32 index = space->used;
  space->used += size;
  return index;
}

// The width of a table opened w bits into the code, for a code of length k.
// left[n] counts the codes of length n not yet placed (the current one and,
// at the longest length, the spare codes included). The table grows, up to
// L bits, while the codes of the following lengths cannot fill the room
// that the shorter codes leave.
i32 TableWidth(i32 k, i32 w, i32 L, i32 longest, const i32* left) {
  i32 limit = longest - w < L ? longest - w : L;
  i32 width = k - w < limit ? k - w : limit;
  i32 unfilled = (1 << width) - left[k];
  if (unfilled <= 0) return width;
  for (i32 n = k + 1; width < limit; n++) {
    width++;
    unfilled *= 2;
    if (unfilled <= left[n]) break;
    unfilled -= left[n];
  }
  return width;
}

// counts[n]: how many of the count lengths are n. Counted in four
// interleaved sets, so that a run of one length does not make each count
// wait on the one before.
void CountLengths(const u8* lengths, i32 count, i32* counts) {
  i32 partial[4][kMaxLength + 1] = {{0}};
  i32 s = 0;
  for (; s + 4 <= count; s += 4) {
    partial[0][lengths[s]]++;
    partial[1][lengths[s + 1]]++;
    partial[2][lengths[s + 2]]++;
    partial[3][lengths[s + 3]]++;
  }
  for (; s < count; s++) partial[0][lengths[s]]++;
  for (i32 n = 0; n <= kMaxLength; n++)
    counts[n] = partial[0][n] + partial[1][n] + partial[2][n] + partial[3][n];
}

}  // namespace

i32 BuildDecodeTable(const u8* lengths, i32 count, i32 directCount, const u16* baseValues,
                     const u16* extraBits, DecodeEntry** table, i32* lookupBits) {
  i32 counts[kMaxLength + 1];
  CountLengths(lengths, count, counts);
  if (counts[0] == count) {
    *table = 0;
    *lookupBits = 0;
    return 0;
  }
  i32 shortest = 1;
  while (!counts[shortest]) shortest++;
  i32 longest = kMaxLength;
  while (!counts[longest]) longest--;
  i32 L = *lookupBits;
  if (L < shortest) L = shortest;
  if (L > longest) L = longest;
  *lookupBits = L;

  // Over-subscription, before anything is allocated. What is left over are
  // the spare codes: the unused codes of the longest length.
  i32 spare = 1 << shortest;
  for (i32 n = shortest; n < longest; n++) {
    spare -= counts[n];
    if (spare < 0) return 2;
    spare *= 2;
  }
  spare -= counts[longest];
  if (spare < 0) return 2;

  // The used symbols in code order: by length, then by symbol number.
  u16 symbols[kMaxSymbols];
  i32 next[kMaxLength + 1];
  next[1] = 0;
  for (i32 n = 1; n < kMaxLength; n++) next[n + 1] = next[n] + counts[n];
  for (i32 s = 0; s < count; s++)
    if (lengths[s]) symbols[next[lengths[s]]++] = (u16)s;
  i32 used = count - counts[0];
  i32 left[kMaxLength + 1];
  for (i32 n = 0; n <= kMaxLength; n++) left[n] = counts[n];
  left[longest] += spare;

  // Walk the codes in code order, the spare codes last. code holds the
  // current code in arrival order (reversed); w is the number of bits taken
  // by the levels above the current one, h the current level, levels[h]
  // its table's index.
  i32 levels[kMaxLength];
  i32 widths[kMaxLength];
  u32 prefixes[kMaxLength];
  TableSpace space = {0, 0, 2 << L};
  space.entries = (DecodeEntry*)malloc(sizeof(DecodeEntry) * space.room);
  if (!space.entries) return 3;
  i32 h = -1;
  i32 w = -L;
  u32 code = 0;
  for (i32 i = 0; i < used + spare; i++) {
    i32 k = i < used ? lengths[symbols[i]] : longest;
    while (k > w + L) {
      w += L;
      h++;
      widths[h] = TableWidth(k, w, L, longest, left);
      levels[h] = NewTable(widths[h], &space);
      if (levels[h] < 0) {
        free(space.entries);
        return 3;
      }
      if (h > 0) {
        DecodeEntry* link =
            &space.entries[levels[h - 1] + ((code >> (w - L)) & ((1u << L) - 1))];
        link->kind = (u8)(16 + widths[h]);
        link->dropBits = (u8)L;
        link->value = (u16)levels[h];
      }
      prefixes[h] = code & ((1u << w) - 1);
    }

    DecodeEntry entry;
    entry.dropBits = (u8)(k - w);
    entry.value = 0;
    if (i >= used) {
      entry.kind = kKindInvalid;
    } else if (symbols[i] < directCount) {
      entry.kind = symbols[i] < 256 ? kKindLiteral : kKindEnd;
      entry.value = symbols[i];
    } else {
      entry.kind = (u8)extraBits[symbols[i] - directCount];
      entry.value = baseValues[symbols[i] - directCount];
    }
    // The entry fills every index whose low k - w bits are the code's bits
    // from w on; the higher index bits belong to the codes that follow.
    // Stored as one word: a store per field would take three.
    u32 word;
    memcpy(&word, &entry, sizeof word);
    u32* level = (u32*)(space.entries + levels[h]);
    for (u32 j = code >> w; j < (1u << widths[h]); j += 1u << (k - w)) level[j] = word;
    left[k]--;

    // The next code: one added to the canonical code, on the reversed bits.
    u32 bit = 1u << (k - 1);
    while (code & bit) {
      code ^= bit;
      bit >>= 1;
    }
    code |= bit;
    // Close the levels that the new code no longer runs through.
    while ((code & ((1u << w) - 1)) != prefixes[h]) {
      h--;
      w -= L;
    }
  }
  *table = space.entries;
  return spare && longest != 1 ? 1 : 0;
}

void FreeDecodeTables(DecodeEntry* table) { free(table); }
