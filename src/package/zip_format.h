// Format constants of packages and of the ZIP records they carry, and the
// little-endian field readers and writers used on raw header bytes.
#pragma once

#include "common/dos_attributes.h"
#include "common/types.h"

// Package layout: the stub, then the settings block at a fixed offset.
const i32 kStubSize = 65536;            // the stub occupies bytes 0..65535
const i32 kVolumeTagNumber = 992;       // u16 volume number, in the stub's PE header tail
const i32 kVolumeTagMore = 994;         // u8 more-volumes flag
static_assert(kVolumeTagMore == kVolumeTagNumber + 2, "the flag follows the number");
const i32 kSettingsOffset = kStubSize;  // the settings block starts behind the stub

// Settings block: field offsets from its start, then the rooms, NUL
// included, that the stub keeps its four strings in.
const int kSettingsConfirmOverwrite = 0;  // u8: ask before replacing a file
const int kSettingsMultiVolume = 1;       // u8: entries are found by scanning
const i32 kSettingsStrings = kSettingsOffset + kSettingsMultiVolume + 1;  // four NUL-terminated strings
const i32 kSettingsReadSize = 1700;     // the strings are taken from one read of this size
const int kDefaultFolderRoom = 260;     // proposed destination folder
const int kLaunchCommandRoom = 320;     // opened through the shell on Finish
const int kCaptionRoom = 80;            // title of the Welcome page
const int kDescriptionRoom = 1000;      // text of the Welcome page
static_assert(kDefaultFolderRoom <= kPathSize, "the proposed folder is copied into a path");
static_assert(kDefaultFolderRoom + kLaunchCommandRoom + kCaptionRoom + kDescriptionRoom <= kSettingsReadSize,
              "strings that fill their rooms come in the one read");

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
const int kZip64LocatorSize = 20;     // ZIP64 end locator, right before the end record

// End of central directory record: field offsets.
const int kEndDiskNumber = 4;         // u16 number of this disk
const int kEndDirectoryDisk = 6;      // u16 disk on which the directory starts
const int kEndDiskEntryCount = 8;     // u16 entries on this disk
const int kEndEntryCount = 10;        // u16 entries in the whole directory
const int kEndDirectorySize = 12;     // u32 bytes of the directory
const int kEndDirectoryOffset = 16;   // u32 where the directory starts
const int kEndCommentLength = 20;     // u16 length of the comment that follows
static_assert(kEndCommentLength + 2 == kEndRecordSize, "the comment length ends the record");

// Central directory header: field offsets.
const int kCentralVersionMadeBy = 4;  // u16 producer's system and version
const int kCentralVersionNeeded = 6;  // u16 version needed to extract
const int kCentralFlags = 8;          // u16 general purpose flags
const int kCentralMethod = 10;        // u16 0 stored, 8 deflated
const int kCentralTime = 12;          // u16 DOS time
const int kCentralDate = 14;          // u16 DOS date
const int kCentralCrc = 16;           // u32 CRC-32 of the uncompressed data
const int kCentralCompressedSize = 20;
const int kCentralUncompressedSize = 24;
const int kCentralNameLength = 28;    // u16, the name follows the fixed part
const int kCentralExtraLength = 30;   // u16, the extra field follows the name
const int kCentralCommentLength = 32; // u16, the comment follows the extra field
const int kCentralDiskStart = 34;     // u16 disk on which the entry starts
const int kCentralExternalAttributes = 38;  // u32, the low byte holds the DOS attributes
const int kCentralLocalHeaderOffset = 42;   // u32 where the entry's local header lies
static_assert(kCentralLocalHeaderOffset + 4 == kCentralHeaderSize, "the local offset ends the header");

// Local file header: field offsets.
const int kLocalVersionNeeded = 4;    // u16 version needed to extract
const int kLocalFlags = 6;            // u16 general purpose flags
const int kLocalMethod = 8;
const int kLocalTime = 10;
const int kLocalDate = 12;
const int kLocalCrc = 14;             // u32, may be zero when a data descriptor follows the data
const int kLocalCompressedSize = 18;
const int kLocalUncompressedSize = 22;
const int kLocalNameLength = 26;
const int kLocalExtraLength = 28;
static_assert(kLocalExtraLength + 2 == kLocalHeaderSize, "the extra length ends the header");

// The bytes of a central record, its name, extra field and comment
// included: where the next one starts.
inline i32 CentralRecordSize(const u8* central);
// Where a local header's data starts, counted from the header: behind its
// name and extra field (and so at an encryption header, if any).
inline i32 LocalDataStart(const u8* local);

// Compression methods. The stub reads the first two; WinZip's AES
// encryption names itself as a method of its own, with the real one in its
// extra field, and sets flags bit 0 as well.
const u16 kMethodStored = 0;
const u16 kMethodDeflated = 8;
const u16 kMethodAes = 99;

// General purpose flags.
const u16 kFlagEncrypted = 0x0001;      // bit 0: traditional encryption
const u16 kFlagDataDescriptor = 0x0008; // bit 3: CRC-32 and sizes follow the data
const u16 kFlagStrongEncryption = 0x0040; // bit 6: PKWARE's strong encryption, with bit 0
const u16 kFlagUtf8Name = 0x0800;       // bit 11: the name is UTF-8
// Format note: a multi-volume package's local headers carry the entry's DOS
// attributes in the flags' high byte (kLocalAttributes), which the scan
// reads in place of the central directory's; the packer puts them there.
const int kLocalAttributes = kLocalFlags + 1;  // u8, multi-volume packages only
const u16 kFlagFolder = 0x1000;         // the folder attribute in the flags' high byte
static_assert(kFlagFolder == kAttributeFolder << 8, "the high byte holds the attributes");
// There bit 11, the UTF-8 mark of the flags, is the attribute of a volume
// label, which no file has: the packer sets it where the central record
// says the name bytes are UTF-8 (bit 11, or unmarked UTF-8 from Unix or
// macOS), clears it for any other name, and the scan reads it as the
// mark, never as an attribute.
const u32 kUtf8NameAttribute = kAttributeVolumeLabel;
static_assert(kFlagUtf8Name == kUtf8NameAttribute << 8, "the mark is the volume label's bit");

// Format note: the high byte of "version made by" names the producer's
// system, which tells how an unmarked name was encoded: DOS and the other
// systems of OEM code pages, or Unix and macOS, whose archivers write the
// bytes of the file system's names (today UTF-8).
const u8 kHostDos = 0;
const u8 kHostUnix = 3;
const u8 kHostMacOs = 19;
// Format note: a Unix producer keeps the file's mode in the high 16 bits
// of the external attributes; S_IFLNK there is a symbolic link, whose data
// is the link's target.
const u32 kUnixTypeMask = 0170000;
const u32 kUnixSymbolicLink = 0120000;

// Extra fields: a sequence of blocks, each a u16 tag and a u16 size, then
// that many bytes.
const int kExtraBlockHeaderSize = 4;
// The Info-ZIP Unicode Path field: u8 version (1), u32 CRC-32 of the
// header's own name, then the name in UTF-8. The CRC-32 ties the field to
// the name it was made for: a tool that renamed the entry without knowing
// the field leaves one that no longer matches.
const u16 kUnicodePathTag = 0x7075;
const u8 kUnicodePathVersion = 1;
const int kUnicodePathCrc = 1;          // u32, after the version byte
const int kUnicodePathName = 5;         // the UTF-8 name, to the block's end

// WinZip's AES field: u16 version (1 for AE-1, 2 for AE-2), the vendor
// bytes "AE", u8 key strength (1, 2, 3: 128, 192, 256 bits), u16 the
// compression method under the encryption.
const u16 kAesFieldTag = 0x9901;
const int kAesFieldSize = 7;
const int kAesFieldVersion = 0;         // u16
const int kAesFieldVendor = 2;          // "AE"
const int kAesFieldStrength = 4;        // u8
const int kAesFieldMethod = 5;          // u16
static_assert(kAesFieldMethod + 2 == kAesFieldSize, "the method ends the field");

// A 16-bit field holding 0xFFFF, or a 32-bit one holding 0xFFFFFFFF, defers
// to the ZIP64 records: the end record to the ZIP64 end record, which the
// ZIP64 end locator right before it points to; a header's sizes and
// offset to its ZIP64 extended information field.
const u16 kZip64Marker16 = 0xFFFF;
const u32 kZip64Marker32 = 0xFFFFFFFFu;

// The ZIP64 extended information field: the 64-bit values of the header's
// marked fields, only those, in this order (bits of EntryHeader's
// zip64Fields): uncompressed size, compressed size, local header offset (8
// bytes each), the disk the entry starts on (4 bytes). A local header
// carries the two sizes.
const u16 kZip64ExtraTag = 0x0001;
const u8 kZip64Uncompressed = 1;
const u8 kZip64Compressed = 2;
const u8 kZip64LocalOffset = 4;
const u8 kZip64DiskStart = 8;

// ZIP64 end locator: field offsets.
const int kLocatorRecordDisk = 4;     // u32 disk holding the ZIP64 end record
const int kLocatorRecordOffset = 8;   // u64 where the ZIP64 end record starts
const int kLocatorDiskCount = 16;     // u32 disks in the set
// ZIP64 end of central directory record: its fixed part, and field offsets.
const int kZip64EndRecordSize = 56;
const int kZip64EndRecordLength = 4;  // u64 bytes of the record behind this field
const int kZip64EndVersionMadeBy = 12;
const int kZip64EndVersionNeeded = 14;
const int kZip64EndDiskNumber = 16;   // u32
const int kZip64EndDirectoryDisk = 20; // u32
const int kZip64EndDiskEntryCount = 24; // u64
const int kZip64EndEntryCount = 32;   // u64
const int kZip64EndDirectorySize = 40; // u64
const int kZip64EndDirectoryOffset = 48; // u64
// A data descriptor: signature (optional), CRC-32, then the two sizes in
// four bytes each, or in eight for an entry whose local header has a ZIP64
// extra field.
const int kDescriptorSize = 16;
const int kZip64DescriptorSize = 24;

// Sizes the entry stream counts up to: a stored size beyond this bound is
// taken as the bound, which leaves room for the input stream's ten padding
// bytes.
const i64 kMaxEntrySize = INT64_MAX - 16;
inline i64 ClampEntrySize(u64 size) { return size > (u64)kMaxEntrySize ? kMaxEntrySize : (i64)size; }

inline u16 ReadLe16(const u8* p) { return (u16)(p[0] | p[1] << 8); }
inline u32 ReadLe32(const u8* p) {
  return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24;
}
inline u64 ReadLe64(const u8* p) { return (u64)ReadLe32(p) | (u64)ReadLe32(p + 4) << 32; }
inline void WriteLe16(u8* p, u16 v) {
  p[0] = (u8)v;
  p[1] = (u8)(v >> 8);
}
inline void WriteLe32(u8* p, u32 v) {
  p[0] = (u8)v;
  p[1] = (u8)(v >> 8);
  p[2] = (u8)(v >> 16);
  p[3] = (u8)(v >> 24);
}
inline void WriteLe64(u8* p, u64 v) {
  WriteLe32(p, (u32)v);
  WriteLe32(p + 4, (u32)(v >> 32));
}

inline i32 CentralRecordSize(const u8* central) {
  return kCentralHeaderSize + ReadLe16(central + kCentralNameLength) + ReadLe16(central + kCentralExtraLength) +
         ReadLe16(central + kCentralCommentLength);
}
inline i32 LocalDataStart(const u8* local) {
  return kLocalHeaderSize + ReadLe16(local + kLocalNameLength) + ReadLe16(local + kLocalExtraLength);
}

// Format note: every ZIP signature is "PK" followed by two bytes n, n+1
// (1,2 central header; 3,4 local header; 5,6 end record; 6,7 ZIP64 end
// locator; 7,8 data descriptor), but for the ZIP64 end record's 6,6
// (Zip64EndSignature). The stub must not hold a complete
// signature anywhere in its image, or a package without an end record would
// find one inside the stub; so the "PK" half is made opaque to the compiler
// (an empty asm statement that might change it), which then cannot fold it
// with the other half into one immediate operand.
inline u32 ZipMagic() {
  u32 magic = 0x4B50;
  asm("" : "+r"(magic));
  return magic;
}
inline u32 ZipSignature(u8 n) {
  return ZipMagic() | (u32)n << 16 | (u32)(n + 1) << 24;
}
inline u32 Zip64EndSignature() { return ZipMagic() | 0x0606u << 16; }
const u8 kCentralKind = 1;
const u8 kLocalKind = 3;
const u8 kEndKind = 5;
const u8 kZip64LocatorKind = 6;
const u8 kDataDescriptorKind = 7;

// The offset of the last signature of kind that starts in bytes[0..before),
// searching backwards: -1 when there is none. The four bytes of each
// position tested must be readable.
i32 LastSignature(const u8* bytes, i32 before, u8 kind);

// The block of the extra field (length bytes) tagged tag, from its header:
// the first whose tag matches and that lies whole in the field; 0 when
// there is none.
const u8* FindExtraBlock(const u8* extra, int length, u16 tag);

// The values of the fields marked (kZip64* bits) from the ZIP64 extended
// information field of extra (length bytes), in the format's order, into
// values[0..2] (uncompressed size, compressed size, local header offset;
// unmarked ones left as they are). 1 when every marked field is there, or
// none is marked; 0 when the field is missing or too short (values then
// hold what was found before the end).
int ReadZip64Values(const u8* extra, int length, u8 marked, u64 values[3]);
