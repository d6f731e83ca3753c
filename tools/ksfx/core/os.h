// What ksfx needs of the operating system beside the engine's platform
// layer, one file per system: the text of a platform error code,
// putting a finished file in place of another, and random bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The system's text for an error code of the platform layer
// (PlatformLastError): strerror on POSIX, FormatMessageA on Windows.
std::string PlatformErrorText(uint32_t code);

// Renames from to to, replacing a file that is already there, in one step.
// (Windows: the C runtime's rename refuses to replace, so MoveFileExA with
// MOVEFILE_REPLACE_EXISTING.) False, with the system's reason, on failure.
bool RenameReplacing(const std::string& from, const std::string& to, std::string& reason);

// Fills bytes[0..count) from the system's random source (getrandom;
// rand_s on Windows). False when the system gives none.
bool SystemRandom(uint8_t* bytes, size_t count);
