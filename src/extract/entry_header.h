// One entry as its header describes it, read the same way by the engine and
// by ksfx: the fields of a central record or of a package's local header,
// the name it is written under, and whether the stub can read its data.
#pragma once

#include "common/types.h"

struct EntryHeader {
  u16 flags;              // general purpose flags (of a package's local header: the low byte and bit 11)
  u16 method;             // kMethodStored, kMethodDeflated, or one the stub cannot read
  u16 dosTime;
  u16 dosDate;
  u32 crc;
  u32 compressedSize;     // encryption header included
  u32 uncompressedSize;
  u8 host;                // the producer's system (kHostDos for a local header)
  u32 attributes;         // DOS attributes; the folder bit as SettleEntry decides it
  int folder;             // 1 for a folder, 0 for a file (SettleEntry)
  int encrypted;          // a file whose data is encrypted (SettleEntry)
  int nameLength;
  int extraLength;
};

// Reads the fixed part of a central record.
void ReadCentralHeader(const u8* record, EntryHeader* header);

// Reads the fixed part of a package's local header, as a scan finds it.
// Format note: the packer completes every local header of a multi-volume
// package: CRC-32 and sizes are there even where a data descriptor
// follows, and the flags' high byte holds the DOS attributes, of whose
// marks only bit 11 (kUtf8NameAttribute) is read, as the UTF-8 mark. The
// producer's system is not known there: an unmarked name is a DOS name.
void ReadLocalHeader(const u8* local, EntryHeader* header);

// Decides whether the entry is a folder, once its name is composed
// (endsInSeparator from ComposeEntryName): a name ending in a separator
// (some archivers, bsdtar, mark folders only so), or the folder attribute
// and no data; an entry marked as a folder that holds data is a file all
// the same. Sets folder, the folder bit of attributes, and encrypted
// (flags bit 0, for a file).
void SettleEntry(EntryHeader* header, int endsInSeparator);

// Why the stub cannot read a file entry's data: kEntryStrongEncryption for
// strong or AES encryption, kEntryMethodNotSupported for a method other
// than stored and deflated; 0 when it can, and for a folder.
// Format note: strong and AES encryption set bit 0 as the traditional
// cipher does; AES names itself as a method of its own.
int EntryUnreadable(const EntryHeader& header);

// What ComposeEntryName made of a name.
struct ComposedName {
  int form;             // a NameForm (name_form.h)
  int length;           // bytes of the name in out (a NUL byte among them makes it bad)
  int utf8;             // 1 when out is UTF-8 beyond ASCII, 0 when it is in the ANSI code page
  int tooLong;          // it did not fit in out, or its conversion to ANSI failed: kept as far as it fits
  int bad;              // empty, holding a NUL byte, or not the UTF-8 it is meant to be
  int endsInSeparator;  // it ended in a separator ('/' or '\'), which is dropped
};

// The name an entry is written under, from its header (flags, producer's
// system), its stored name of nameLength bytes and its extra field: into
// out, NUL-terminated, its separators as stored ('/' or '\', both of
// which separate on Windows), in the encoding name_form.h decides:
// a UTF-8 form as it is, a legacy name converted to ANSI
// (PlatformOemToAnsi). room gives the bytes out may fill, its NUL included,
// for each encoding: [0] ANSI, [1] UTF-8 (the folders it goes behind
// differ in length).
void ComposeEntryName(const EntryHeader& header, const u8* name, int nameLength, const u8* extra, char* out,
                      const int room[2], ComposedName* composed);
