// How an entry's name is encoded: decided once per entry, from the
// producer's marks in its header and from the name's bytes.
#pragma once

#include "common/types.h"

// The forms of an entry name, in the order they are tried.
enum NameForm {
  kNameMarkedUtf8 = 1,    // flags bit 11 set: the name is UTF-8
  kNameUnicodePath = 2,   // a Unicode Path extra field made for this name: its UTF-8 name
  kNameUnmarkedUtf8 = 3,  // from Unix or macOS, valid UTF-8 with a byte >= 0x80 (Info-ZIP's zip)
  kNameLegacy = 4,        // the producer's code page: OEM for DOS and Windows producers
  kNameBadUtf8 = 5,       // meant as UTF-8 (form 1 or 2) but not valid UTF-8: an unsafe name
};

// 1 when the length bytes at text are strict UTF-8: no overlong form, no
// surrogate (U+D800-U+DFFF), nothing above U+10FFFF, no sequence cut short.
int IsValidUtf8(const u8* text, int length);

// 1 when none of the length bytes at text is 0x80 or above: a name that
// reads the same in UTF-8 and in every code page files are named in.
int IsAscii(const u8* text, int length);

// The form of an entry's name (a NameForm), from the header's flags, the
// producer's system (the high byte of "version made by"), the raw name and
// the extra field. For every form but kNameLegacy, *utf8 and *utf8Length
// give the name's UTF-8 bytes: the raw name itself, or the Unicode Path
// field's name inside extra (for kNameBadUtf8, the bytes that fail). For
// kNameLegacy they give the raw name. An extra field cut short or a Unicode
// Path field whose CRC-32 does not match the raw name is not used.
int EntryNameForm(u16 flags, u8 madeByHost, const u8* name, int nameLength, const u8* extra,
                  int extraLength, const u8** utf8, int* utf8Length);
