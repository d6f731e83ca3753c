// The extraction run: every entry of the package written below
// run.destination.
#pragma once

// Extracts all entries, in directory mode (single-volume package) or in
// sequential mode (multi-volume package), into run.destination, which holds
// the destination folder on entry and again on return (not after a
// cancelled password prompt). Reports progress, each entry's outcome and the
// end of the run through frontend/services.h; asks through
// frontend/prompts.h. run.abortFlag is set when it returns after a stop;
// run.archiveDamaged says when a scan lost entries.
void ExtractAll();

// The name of the entry under way as it is written below the destination:
// the end of run.destination, '\' separated, in the encoding run.utf8Path
// says. What the front ends name an entry by in their reports and
// questions; empty between entries and once the run is over.
const char* EntryName();
