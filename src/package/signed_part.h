// The signed part of a package: a signature appends a certificate table to
// the file, and the archive is read only in front of it, so that bytes in
// the table (which the signature's digest does not cover) can never change
// what is extracted. Every read of the archive's records goes through
// ReadPart.
#pragma once

#include "common/types.h"

// Sets run.archiveEnd for the package file open in run.archiveFile: its
// length, or, when its security directory names a certificate table that
// lies behind the settings block and inside the file, the table's offset
// (run.certificateTable and run.certificateSize then say where it is and
// how long; both are 0 for an unsigned package).
void FindSignedPart();

// Up to count bytes of run.archiveFile at offset, none at or past
// run.archiveEnd: the number read, 0 at or past that end (or for a
// negative offset), or -1.
int ReadPart(i64 offset, void* buffer, int count);
