// Which characters Windows takes for one in a file name: those that fold to
// the same character under Unicode's simple case folding (A and a, Ł and ł,
// Σ, σ and ς, fullwidth Ａ and ａ).
#pragma once

#include "common/types.h"

// The code point's simple case folding: itself when it has none.
u32 FoldCase(u32 codePoint);

// Decodes the character at text (length bytes left, at least 1) into
// *codePoint and gives the bytes it takes. A byte that starts no valid
// UTF-8 sequence is taken alone, as kNoCharacter plus its value: a name's
// bytes that are no text (a Unix name kept as its bytes) fold to nothing
// else.
const u32 kNoCharacter = 0x110000;
int NextCodePoint(const u8* text, int length, u32* codePoint);
