#include "printable.h"

#include <cstdio>

std::string Printable(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++) {
    const unsigned char c = (unsigned char)text[i];
    const unsigned char next = i + 1 < text.size() ? (unsigned char)text[i + 1] : 0;
    char escape[8];
    if (c < 0x20 || c == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
    } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
      std::snprintf(escape, sizeof escape, "\\u%04X", next);
      i++;
    } else {
      shown += (char)c;
      continue;
    }
    shown += escape;
  }
  return shown;
}
