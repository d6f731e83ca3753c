// Format constants of packages and of the ZIP records they carry, and the
// little-endian field readers every subsystem uses on raw header bytes.
#pragma once

#include "common/types.h"

// Package layout: the stub, then the settings block at a fixed offset.
const i32 kStubSize = 65536;            // the stub occupies bytes 0..65535
const i32 kVolumeTagNumber = 992;       // u16 volume number, in the stub's PE header tail
const i32 kVolumeTagMore = 994;         // u8 more-volumes flag
const i32 kSettingsOffset = kStubSize;  // confirmOverwrite, then multiVolume
const i32 kSettingsStrings = kSettingsOffset + 2;  // four NUL-terminated strings
const i32 kSettingsReadSize = 1700;     // the strings are taken from one read of this size

// Continuation volumes: a prefix holding the volume tag, then the size of the
// entry that runs on into this volume, then archive bytes.
const i32 kVolumePrefixSize = 28672;
const i32 kContinuationSizeOffset = kVolumePrefixSize;
const i32 kVolumeDataStart = kVolumePrefixSize + 4;
static_assert(kVolumeTagMore < kVolumePrefixSize, "the tag lies in the prefix");

// ZIP records (PKWARE application note), fixed parts.
const int kEndRecordSize = 22;
const int kCentralHeaderSize = 46;
const int kLocalHeaderSize = 30;
const int kEncryptionHeaderSize = 12;

// End of central directory record: field offsets.
const int kEndEntryCount = 10;        // entries in the whole directory
const int kEndDirectorySize = 12;
const int kEndDirectoryOffset = 16;

// Central directory header: field offsets.
const int kCentralMethod = 10;
const int kCentralTime = 12;
const int kCentralDate = 14;
const int kCentralCrc = 16;
const int kCentralCompressedSize = 20;
const int kCentralUncompressedSize = 24;
const int kCentralNameLength = 28;
const int kCentralExtraLength = 30;
const int kCentralCommentLength = 32;
const int kCentralExternalAttributes = 38;
const int kCentralLocalHeaderOffset = 42;

// Local file header: field offsets.
const int kLocalFlags = 6;
const int kLocalMethod = 8;
const int kLocalTime = 10;
const int kLocalDate = 12;
const int kLocalCrc = 14;
const int kLocalCompressedSize = 18;
const int kLocalUncompressedSize = 22;
const int kLocalNameLength = 26;
const int kLocalExtraLength = 28;

// Sizes and positions are counted in signed 32 bits (no package exceeds
// 2 GiB). A stored size beyond this bound is taken as the bound, which
// leaves room for the input stream's ten padding bytes.
const i32 kMaxEntrySize = 0x7FFFFFFF - 16;
inline i32 ClampEntrySize(u32 size) { return size > (u32)kMaxEntrySize ? kMaxEntrySize : (i32)size; }

inline u16 ReadLe16(const u8* p) { return (u16)(p[0] | p[1] << 8); }
inline u32 ReadLe32(const u8* p) {
  return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24;
}

// Format note: every ZIP signature is "PK" followed by two bytes n, n+1
// (1,2 central header; 3,4 local header; 5,6 end record). The stub must not
// hold a complete signature anywhere in its image, or a package without an
// end record would find one inside the stub; so the "PK" half comes from a
// variable the compiler cannot fold into an immediate operand.
extern u16 zipMagic;
inline u32 ZipSignature(u8 n) {
  return (u32)zipMagic | (u32)n << 16 | (u32)(n + 1) << 24;
}
const u8 kCentralKind = 1;
const u8 kLocalKind = 3;
const u8 kEndKind = 5;
