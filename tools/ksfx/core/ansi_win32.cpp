// Code page conversion with the system's own tables (Windows maps the five
// unassigned bytes of 1252 to the C1 controls of the same value).
#include <windows.h>

#include "ansi.h"

namespace {

const UINT kAnsiCodePage = 1252;

// Returns text as UTF-16. MultiByteToWideChar gives 0 on failure and refuses a zero length, so
// empty text skips the call and counts as ok; after a failure the result is empty.
std::wstring Wide(UINT codePage, DWORD flags, const std::string& text, bool& ok) {
  // A byte never yields more than one UTF-16 unit: four bytes of UTF-8 become at most a surrogate
  // pair.
  std::wstring wide(text.size() + 1, L'\0');
  int n = text.empty() ? 0
                       : MultiByteToWideChar(codePage, flags, text.data(), (int)text.size(),
                                             &wide[0], (int)wide.size());
  ok = text.empty() || n > 0;
  wide.resize(ok ? n : 0);
  return wide;
}

// The 1252 form of wide text; false when a character has none (no best-fit
// substitutes such as 'a' for 'ā').
bool Narrow(const std::wstring& wide, std::string& ansi) {
  ansi.assign(wide.size() * 2 + 1, '\0');
  BOOL defaulted = FALSE;
  int n = wide.empty() ? 0
                       : WideCharToMultiByte(kAnsiCodePage, WC_NO_BEST_FIT_CHARS, wide.data(),
                                             (int)wide.size(), &ansi[0], (int)ansi.size(), 0,
                                             &defaulted);
  ansi.resize(n);
  // The call succeeds even where it put in the default character, so defaulted has to be checked
  // as well as n.
  return !defaulted && (wide.empty() || n > 0);
}

std::string Utf8(const std::wstring& wide) {
  // A unit takes at most three bytes of UTF-8, and a surrogate pair four for its two units.
  std::string out(wide.size() * 4 + 1, '\0');
  int n = wide.empty() ? 0
                       : WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), &out[0],
                                             (int)out.size(), 0, 0);
  out.resize(n);
  return out;
}

}  // namespace

bool Utf8ToAnsi(const std::string& text, std::string& ansi, std::string& error) {
  bool ok;
  std::wstring wide = Wide(CP_UTF8, MB_ERR_INVALID_CHARS, text, ok);
  if (!ok) {
    error = "\"" + text + "\" is not UTF-8 text";
    return false;
  }
  if (Narrow(wide, ansi)) return true;
  // Name the character that failed, a surrogate pair taken whole.
  for (size_t i = 0; i < wide.size(); i++) {
    // U+1F600 is D83D DE00: length is 2, so both units are tried and shown as one character, and i
    // then steps past the second.
    size_t length = (wide[i] >= 0xD800 && wide[i] < 0xDC00 && i + 1 < wide.size()) ? 2 : 1;
    std::wstring one = wide.substr(i, length);
    std::string ignored;
    if (!Narrow(one, ignored)) {
      error = "\"" + Utf8(one) + "\" has no Windows-1252 form (in \"" + text + "\")";
      return false;
    }
    i += length - 1;
  }
  error = "cannot convert \"" + text + "\" to Windows-1252";
  return false;
}

std::string AnsiToUtf8(const std::string& ansi) {
  bool ok;
  return Utf8(Wide(kAnsiCodePage, 0, ansi, ok));
}

std::string FileNameToUtf8(const std::string& name) {
  bool ok;
  // CP_ACP is the system's own ANSI code page, which need not be 1252.
  return Utf8(Wide(CP_ACP, 0, name, ok));
}

bool Utf8ToFileName(const std::string& text, std::string& name) {
  bool ok;
  std::wstring wide = Wide(CP_UTF8, MB_ERR_INVALID_CHARS, text, ok);
  name.assign(wide.size() * 2 + 1, '\0');
  BOOL defaulted = FALSE;
  int n = wide.empty() ? 0
                       : WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), (int)wide.size(), &name[0],
                                             (int)name.size(), 0, &defaulted);
  name.resize(n);
  // Text that is not UTF-8 leaves wide empty, which would pass for an empty name without ok.
  return ok && !defaulted && (wide.empty() || n > 0);
}
