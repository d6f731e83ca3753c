// Code page conversion with iconv.
#include <errno.h>
#include <iconv.h>

#include "ansi.h"

namespace {

// Runs one whole conversion; false at the first byte iconv cannot convert,
// with its offset in failedAt.
bool Convert(const char* to, const char* from, const std::string& in, std::string& out,
             size_t& failedAt) {
  iconv_t cd = iconv_open(to, from);
  if (cd == (iconv_t)-1) {
    failedAt = 0;
    return false;
  }
  out.assign(in.size() * 4 + 4, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (r == (size_t)-1) {
    failedAt = in.size() - srcLeft;
    return false;
  }
  out.resize(out.size() - dstLeft);
  return true;
}

// The five bytes Windows-1252 leaves unassigned, which glibc's table refuses.
bool Unassigned(unsigned char c) {
  return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
}

}  // namespace

bool Utf8ToAnsi(const std::string& text, std::string& ansi, std::string& error) {
  size_t at;
  if (Convert("WINDOWS-1252", "UTF-8", text, ansi, at)) return true;
  // Name the character that failed: the UTF-8 sequence starting at `at`.
  size_t end = at + 1;
  while (end < text.size() && (text[end] & 0xC0) == 0x80) end++;
  error = errno == EILSEQ || errno == EINVAL
              ? "\"" + text.substr(at, end - at) + "\" has no Windows-1252 form (in \"" + text + "\")"
              : "cannot convert \"" + text + "\" to Windows-1252";
  return false;
}

std::string AnsiToUtf8(const std::string& ansi) {
  std::string out;
  for (unsigned char c : ansi) {
    std::string piece(1, (char)c), converted;
    size_t at;
    if (c < 0x80 || Unassigned(c) || !Convert("UTF-8", "WINDOWS-1252", piece, converted, at)) {
      if (c < 0x80) {
        out += (char)c;
        continue;
      }
      converted = {(char)(0xC0 | c >> 6), (char)(0x80 | (c & 0x3F))};
    }
    out += converted;
  }
  return out;
}

std::string FileNameToUtf8(const std::string& name) { return name; }

bool Utf8ToFileName(const std::string& text, std::string& name) {
  name = text;
  return true;
}
