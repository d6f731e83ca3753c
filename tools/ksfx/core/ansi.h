// The settings' strings are single-byte text in the Windows ANSI code page
// (Windows-1252); the command line speaks UTF-8.
#pragma once

#include <string>

// Converts UTF-8 text to Windows-1252. False, with a one-line reason in
// error, when the text is not UTF-8 or holds a character 1252 cannot hold.
bool Utf8ToAnsi(const std::string& text, std::string& ansi, std::string& error);

// Converts Windows-1252 text to UTF-8 (the five unassigned bytes map to the
// C1 controls of the same value, as Windows does).
std::string AnsiToUtf8(const std::string& ansi);

// A file name as the engine makes it of a legacy entry name
// (PlatformOemToAnsi), as UTF-8 text: on POSIX the bytes as they are
// (converted names are UTF-8 already), on Windows from the ANSI code page.
std::string FileNameToUtf8(const std::string& name);

// The other way: UTF-8 text of the command line (a folder to extract to)
// as the engine's paths take it: on POSIX the bytes as they are, on
// Windows in the ANSI code page. False when a character has no form there.
bool Utf8ToFileName(const std::string& text, std::string& name);
