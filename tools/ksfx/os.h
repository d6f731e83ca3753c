// What ksfx needs of the operating system beside the engine's platform
// layer, one file per system: the text of a platform error code, and
// putting a finished file in place of another.
#pragma once

#include <cstdint>
#include <string>

// The system's text for an error code of the platform layer
// (PlatformLastError): strerror on POSIX, FormatMessageA on Windows.
std::string PlatformErrorText(uint32_t code);

// Renames from to to, replacing a file that is already there, in one step.
// (Windows: the C runtime's rename refuses to replace, so MoveFileExA with
// MOVEFILE_REPLACE_EXISTING.) False, with the system's reason, on failure.
bool RenameReplacing(const std::string& from, const std::string& to, std::string& reason);
