// The extraction run: every entry of the package written below
// run.destination.
#pragma once

// Extracts all entries, in directory mode (single-volume package) or in
// sequential mode (multi-volume package). Reports progress and the end of
// the run through ui/services.h; asks through ui/prompts.h. run.abortFlag is
// set when it returns after a stop.
void ExtractAll();
