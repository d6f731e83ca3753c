// The files this run has written, by the name Windows knows them by: a
// later entry whose name Windows would take for one of them (another case,
// a doubled separator, a "." component, a second record of the same name)
// would replace that file's contents, and is passed over instead.
#pragma once

// 1 when name (the entry's name behind the destination, components
// separated by '\', UTF-8 or ASCII) lands on a file written this run.
int IsWrittenThisRun(const char* name);

// Notes the file of name as written. 1, or 0 when memory ran out.
int NoteWritten(const char* name);

// Forgets every file and releases the memory.
void ForgetWrittenFiles();
