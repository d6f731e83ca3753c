// The files this run has written, by the name Windows knows them by: a
// later entry whose name Windows would take for one of them (another case,
// a doubled separator, a "." component, a second record of the same name)
// would replace that file's contents, and is passed over instead. The files
// are known by their identities too: a file that stands at an entry's path
// under another of its names (a Windows short name, a hard link) is found
// by its identity before it would be replaced.
#pragma once

#include "platform/platform.h"

// 1 when name (the entry's name behind the destination, components
// separated by '\', UTF-8 or ASCII) lands on a file written this run.
int IsWrittenThisRun(const char* name);

// 1 when the file of identity was written this run.
int IsWrittenFile(const FileIdentity& identity);

// Notes the file of name, and its identity when one is given, as written.
// 1, or 0 when memory ran out.
int NoteWritten(const char* name, const FileIdentity* identity);

// Forgets every file and releases the memory.
void ForgetWrittenFiles();
