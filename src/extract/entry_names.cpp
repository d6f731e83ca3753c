// Entry-name checks: what Windows makes of a name decides where the data goes.
#include "extract/entry_names.h"

#include <string.h>

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

int IsSuperscriptDigit(unsigned char c) { return c == 0xB9 || c == 0xB2 || c == 0xB3; }

// Whether digit, of length bytes, is a digit of numbered devices: 0-9, and
// the superscripts one, two and three (U+00B9, U+00B2, U+00B3), which
// Windows also takes for COM and LPT ports: one byte in Windows-1252, two
// in UTF-8.
int IsDeviceDigit(const char* digit, int length, int utf8) {
  const unsigned char* u = (const unsigned char*)digit;
  if (length == 1) return (u[0] >= '0' && u[0] <= '9') || (!utf8 && IsSuperscriptDigit(u[0]));
  return utf8 && length == 2 && u[0] == 0xC2 && IsSuperscriptDigit(u[1]);
}

// Whether the component's base name (up to its first dot, trailing spaces
// dropped, as Windows reads device names) is a reserved device name.
int IsDeviceName(const char* component, int length, int utf8) {
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  static const char* const kNumbered[] = {"COM", "LPT"};
  int base = 0;
  while (base < length && component[base] != '.') base++;
  while (base > 0 && component[base - 1] == ' ') base--;
  char upper[8];
  if (base > 7) return 0;
  for (int i = 0; i < base; i++) upper[i] = Upper(component[i]);
  upper[base] = 0;
  for (const char* device : kDevices)
    if (strcmp(upper, device) == 0) return 1;
  for (const char* prefix : kNumbered)
    if (base >= 4 && memcmp(upper, prefix, 3) == 0 && IsDeviceDigit(upper + 3, base - 3, utf8)) return 1;
  return 0;
}

// Whether Windows resolves the component to itself inside its folder.
int IsSafeComponent(const char* component, int length, int utf8) {
  for (int i = 0; i < length; i++) {
    unsigned char c = (unsigned char)component[i];
    if (c < 0x20 || memchr(":<>\"|?*", c, 7)) return 0;
  }
  // An empty component (a doubled separator) and "." itself (the "./" some
  // archivers put before every name) stay in their folder. Windows drops
  // trailing dots and spaces from every other: "x." would become "x",
  // "..." or ". " would become ".." or "." or vanish.
  if (length == 0 || (length == 1 && component[0] == '.')) return 1;
  if (component[length - 1] == '.' || component[length - 1] == ' ') return 0;
  return !IsDeviceName(component, length, utf8);
}

}  // namespace

int IsSafeEntryName(const char* name, int utf8) {
  if (!name[0]) return 0;
  for (const char* start = name;;) {
    const char* end = start;
    while (*end && *end != '\\') end++;
    if (!IsSafeComponent(start, (int)(end - start), utf8)) return 0;
    if (!*end) return 1;
    start = end + 1;
  }
}

int NamesTheDestination(const char* name) {
  // A safe name holds no ".." component: of dots and separators alone, each
  // of its components is "." or empty.
  for (; *name; name++)
    if (*name != '.' && *name != '\\') return 0;
  return 1;
}
