// Entry-name forms: which bytes of a header are the name, and in what
// encoding.
#include "extract/name_form.h"

#include "crypt/crc32.h"
#include "package/zip_format.h"

namespace {

// The UTF-8 name of a Unicode Path field in extra made for name, or 0 when
// there is none.
const u8* UnicodePath(const u8* name, int nameLength, const u8* extra, int extraLength, int* length) {
  for (int at = 0; at + kExtraBlockHeaderSize <= extraLength;) {
    u16 tag = ReadLe16(extra + at);
    int size = ReadLe16(extra + at + 2);
    at += kExtraBlockHeaderSize;
    if (size > extraLength - at) return 0;   // a block cut short ends the field
    const u8* block = extra + at;
    if (tag == kUnicodePathTag && size >= kUnicodePathName && block[0] == kUnicodePathVersion &&
        ReadLe32(block + kUnicodePathCrc) == ~AdvanceCrc(0xFFFFFFFFu, name, nameLength)) {
      *length = size - kUnicodePathName;
      return block + kUnicodePathName;
    }
    at += size;
  }
  return 0;
}

}  // namespace

int IsAscii(const u8* text, int length) {
  for (int i = 0; i < length; i++)
    if (text[i] >= 0x80) return 0;
  return 1;
}

int IsValidUtf8(const u8* text, int length) {
  for (int i = 0; i < length;) {
    u8 c = text[i++];
    if (c < 0x80) continue;
    // Format note: the lead byte gives the count of continuation bytes
    // (10xxxxxx); the first of them is bounded further where the lead alone
    // would allow an overlong form (E0, F0), a surrogate (ED) or a code
    // point above U+10FFFF (F4). C0, C1 and F5-FF never lead.
    int more;
    u8 low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return 0;
    }
    if (length - i < more || text[i] < low || text[i] > high) return 0;
    for (int k = 1; k < more; k++)
      if ((text[i + k] & 0xC0) != 0x80) return 0;
    i += more;
  }
  return 1;
}

int EntryNameForm(u16 flags, u8 madeByHost, const u8* name, int nameLength, const u8* extra,
                  int extraLength, const u8** utf8, int* utf8Length) {
  *utf8 = name;
  *utf8Length = nameLength;
  if (flags & kFlagUtf8Name) return IsValidUtf8(name, nameLength) ? kNameMarkedUtf8 : kNameBadUtf8;
  int length;
  if (const u8* path = UnicodePath(name, nameLength, extra, extraLength, &length)) {
    *utf8 = path;
    *utf8Length = length;
    return IsValidUtf8(path, length) ? kNameUnicodePath : kNameBadUtf8;
  }
  if ((madeByHost == kHostUnix || madeByHost == kHostMacOs) && !IsAscii(name, nameLength) &&
      IsValidUtf8(name, nameLength))
    return kNameUnmarkedUtf8;
  return kNameLegacy;
}
