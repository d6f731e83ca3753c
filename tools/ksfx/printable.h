// Texts from packages, archives and folders as ksfx shows them on a
// terminal: their control characters written out, so that a name or a
// setting cannot move the cursor, clear the screen, ring the bell or
// start a line that looks like one of ksfx's own.
#pragma once

#include <string>

// text with each control character in its escaped form: the C0 controls
// and DEL as \xHH ("\x1B"), the C1 controls of UTF-8 (U+0080 to U+009F) as
// \uHHHH ("\u009B"); every other byte as it is.
std::string Printable(const std::string& text);
