// Which entry names may be written below the destination.
#pragma once

// 1 when name (components separated by '\') names a file or folder below
// the destination that Windows writes under that very name; 0 for a name
// Windows would resolve elsewhere, to a device, to another name or not at
// all: an empty name, a component other than "." itself that ends in a dot
// or a space (Windows drops them: ".." climbs out, "x." becomes "x"), a
// ':' (drive letters, alternate data streams), one of < > " | ? * (which
// no Windows name holds), a control character, or a reserved device name
// (CON, PRN, AUX, NUL, COM0-9, LPT0-9, COM and LPT with the superscript
// digits 1-3, CONIN$, CONOUT$; any case, with or without an extension).
// utf8 says how the name is encoded: UTF-8 (1) or Windows-1252 (0), which
// spell the superscript digits differently.
int IsSafeEntryName(const char* name, int utf8);

// 1 when name, a safe name, resolves to the destination folder itself
// ("." or "./", components of "." and empty ones alone).
int NamesTheDestination(const char* name);
