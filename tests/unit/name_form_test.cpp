// Entry-name forms: strict UTF-8, and which bytes name the entry. The
// Unicode Path fields are built with zlib's CRC-32, not the engine's.
#include <gtest/gtest.h>

#include <string>

#include "extract/name_form.h"
#include "support/zip_builder.h"

namespace {

// Borrows the string's own storage, so the pointer lasts only as long as the string stays alive
// and unchanged. Callers pass the size separately.
const u8* Bytes(const std::string& text) { return (const u8*)text.data(); }

// The table probes both sides of each limit in the encoding. E0 9F BF would decode to U+07FF,
// which fits in two bytes, so the three-byte form is overlong; F4 90 80 80 would decode to
// U+110000, one past the highest code point.
TEST(IsValidUtf8, AcceptsEachLengthAndRejectsEveryBadForm) {
  struct Case {
    const char* why;
    // Where a plain letter a follows an escape, the literal is split in two, as C++ would
    // otherwise read the letter as another hex digit.
    std::string text;
    // Compared as an int with EXPECT_EQ, so a valid text must give exactly 1, not just something
    // nonzero.
    int valid;
  } cases[] = {
      {"empty", "", 1},
      {"ASCII", "plain.txt", 1},
      {"two bytes, lowest (U+0080)", "\xC2\x80", 1},
      {"two bytes, highest (U+07FF)", "\xDF\xBF", 1},
      {"three bytes, lowest (U+0800)", "\xE0\xA0\x80", 1},
      {"three bytes, last before the surrogates (U+D7FF)", "\xED\x9F\xBF", 1},
      {"three bytes, first after the surrogates (U+E000)", "\xEE\x80\x80", 1},
      {"three bytes, highest (U+FFFF)", "\xEF\xBF\xBF", 1},
      {"four bytes, lowest (U+10000)", "\xF0\x90\x80\x80", 1},
      {"four bytes, an emoji (U+1F600)", "\xF0\x9F\x98\x80", 1},
      {"four bytes, highest (U+10FFFF)", "\xF4\x8F\xBF\xBF", 1},
      {"Greek, Cyrillic and Japanese", "\xCE\xB1\xD0\xB6\xE6\x97\xA5", 1},
      {"a lone continuation byte", "a\x80", 0},
      {"overlong two bytes (C0)", "\xC0\xAF", 0},
      {"overlong two bytes (C1)", "\xC1\xBF", 0},
      {"overlong three bytes", "\xE0\x9F\xBF", 0},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", 0},
      {"a high surrogate (U+D800)", "\xED\xA0\x80", 0},
      {"a low surrogate (U+DFFF)", "\xED\xBF\xBF", 0},
      {"above U+10FFFF (F4 90)", "\xF4\x90\x80\x80", 0},
      {"a lead byte that never leads (F5)", "\xF5\x80\x80\x80", 0},
      {"the byte FF", "\xFF", 0},
      {"two bytes cut at the end", "ab\xC3", 0},
      {"three bytes cut at the end", "\xE6\x97", 0},
      {"four bytes cut at the end", "\xF0\x9F\x98", 0},
      {"a sequence cut by ASCII", "\xE6\x97" "a", 0},
      {"the second continuation byte missing", "\xE6\x97\xC3\xA9", 0},
      {"the third continuation byte missing", "\xF0\x9F\x98" "a", 0},
      {"a Latin-1 name", "caf\xE9", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsValidUtf8(Bytes(c.text), (int)c.text.size()), c.valid) << c.why;
}

// The rows fix an order of precedence: bit 11 first, then a Unicode Path field whose version and
// CRC-32 fit, then valid non-ASCII UTF-8 from a Unix or macOS host, and the legacy form for the
// rest. A field that does not fit is passed over and the raw name stands.
TEST(EntryNameForm, EachProducersMarkGivesItsForm) {
  const std::string cafe = "caf\xC3\xA9";              // café in UTF-8
  // 0x82 is a continuation byte with no lead byte before it, so this name can never pass as UTF-8.
  const std::string cafeOem = "caf\x82";               // café in code page 437
  const std::string greek = "\xCE\xB1\xCE\xB2.txt";    // αβ.txt
  // The explicit length 5 keeps the zero bytes; built from the bare literal, the string would end
  // after its first byte.
  const std::string timestamp = ExtraBlock(0x5455, std::string("\x01\x00\x00\x00\x00", 5));
  struct Case {
    const char* why;
    uint16_t flags;
    uint8_t host;
    // Cutting the field to 10 of its 14 bytes leaves the 4-byte block header, version, CRC-32 and
    // one name byte, while the header still announces 10 bytes of data.
    std::string name, extra;
    int form;
    // Also checked for kNameBadUtf8: the rejected bytes are still handed back, from the field when
    // the field was chosen.
    std::string named;   // the bytes *utf8 gives
  } cases[] = {
      {"bit 11: UTF-8 from any host", 0x0800, 0, cafe, "", kNameMarkedUtf8, cafe},
      {"bit 11 with ASCII", 0x0800, 11, "a.txt", "", kNameMarkedUtf8, "a.txt"},
      {"bit 11 wins over a Unicode Path field", 0x0800, 0, cafe, UnicodePathField(cafe, greek), kNameMarkedUtf8, cafe},
      {"bit 11 over bytes that are not UTF-8", 0x0800, 0, cafeOem, "", kNameBadUtf8, cafeOem},
      {"bit 11 over a surrogate", 0x0800, 3, "\xED\xA0\x80", "", kNameBadUtf8, "\xED\xA0\x80"},
      {"a Unicode Path field of the raw name", 0, 0, cafeOem, UnicodePathField(cafeOem, cafe), kNameUnicodePath, cafe},
      {"a Unicode Path field behind another block", 0, 11, cafeOem, timestamp + UnicodePathField(cafeOem, greek),
       kNameUnicodePath, greek},
      {"a Unicode Path field made for another name", 0, 0, cafeOem, UnicodePathField(cafeOem, cafe, 1), kNameLegacy,
       cafeOem},
      {"a Unicode Path field of an unknown version", 0, 0, cafeOem, UnicodePathField(cafeOem, cafe, 0, 2),
       kNameLegacy, cafeOem},
      {"a Unicode Path field cut short", 0, 0, cafeOem, UnicodePathField(cafeOem, cafe).substr(0, 10), kNameLegacy,
       cafeOem},
      {"a Unicode Path field too short for its CRC-32", 0, 0, cafeOem, ExtraBlock(0x7075, "\x01\x00"), kNameLegacy,
       cafeOem},
      {"a Unicode Path field that is not UTF-8", 0, 0, cafeOem, UnicodePathField(cafeOem, "caf\xE9"), kNameBadUtf8,
       "caf\xE9"},
      {"Unix, unmarked UTF-8", 0, 3, cafe, "", kNameUnmarkedUtf8, cafe},
      {"macOS, unmarked UTF-8", 0, 19, greek, "", kNameUnmarkedUtf8, greek},
      {"Unix, bytes that are not UTF-8", 0, 3, "caf\xE9", "", kNameLegacy, "caf\xE9"},
      {"Unix, ASCII", 0, 3, "a.txt", "", kNameLegacy, "a.txt"},
      {"DOS, bytes that happen to be UTF-8", 0, 0, cafe, "", kNameLegacy, cafe},
      {"NTFS, bytes that happen to be UTF-8", 0, 11, cafe, "", kNameLegacy, cafe},
      {"DOS, code page 437", 0, 0, cafeOem, "", kNameLegacy, cafeOem},
  };
  for (const Case& c : cases) {
    // Null and -1 are values no correct result has, so an output left unset shows up below.
    const u8* utf8 = nullptr;
    int length = -1;
    EXPECT_EQ(EntryNameForm(c.flags, c.host, Bytes(c.name), (int)c.name.size(), Bytes(c.extra),
                            (int)c.extra.size(), &utf8, &length),
              c.form)
        << c.why;
    // An ASSERT, because the string below must not be built from a null pointer; a failure here
    // also ends the remaining rows.
    ASSERT_NE(utf8, nullptr) << c.why;
    EXPECT_EQ(std::string((const char*)utf8, (size_t)length), c.named) << c.why;
  }
}

}  // namespace
