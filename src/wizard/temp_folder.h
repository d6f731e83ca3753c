// The folder of a package that extracts below TEMP (kOptionTemp): made new
// for the run, removed with everything in it at the end.
#pragma once

// Creates a folder of a new name below the user's TEMP folder, open to the
// user alone, and makes it run.destination. 0 when none can be created.
int MakeTempFolder();
// Removes the folder MakeTempFolder made and everything in it, what the
// launched program left there too, retrying for a few seconds while files
// are held open; what stays is named in the log. Links and junctions in it
// are removed themselves, never followed. Nothing when no folder was made.
void RemoveTempFolder();
