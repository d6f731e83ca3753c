// The chain of volume files of a multi-volume package: finding the next
// volume beside the package by name and volume tag, asking the user for
// it when it is missing, and opening it in place of the exhausted one.
#pragma once

#include "package/run_state.h"

// The part of path after its last '\' (the whole path when it holds none).
const char* BaseName(const char* path);

// Looks in the folder of beside (its part up to the last '\', the current
// folder when it has none) for a file whose name fits the search pattern
// of name's last part and whose volume tag bears number (compared as 16
// bits). 1 with the file's path, that folder in front, in found[260]; or 0.
int FindVolumeBeside(const char* beside, const char* name, i32 number, char* found);

// FindVolumeBeside(name, name, ...): the volume beside name.
int FindVolumeFile(const char* name, i32 number, char* found);

// Closes the open volume and opens the next one, asking for it when it is
// missing. run.readPos is kVolumeDataStart when a volume was opened (the
// file positioned there), 0 when the chain ended or the user cancelled (which
// also sets run.abortFlag).
void OpenNextVolume();
