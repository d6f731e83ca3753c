// Format constants of the stub's executable header that a package is read
// through: where a signature's certificate table lies.
#pragma once

// Format note: the DOS header's field at 0x3C gives the offset of the PE
// header ("PE\0\0", then the 20-byte file header, then the optional
// header). The stub is a PE32 image, whose optional header holds its data
// directories from byte 96 on, eight bytes each (u32 address, u32 size).
const int kPeHeaderPointer = 0x3C;      // u32 offset of the PE header
const int kPeOptionalHeader = 4 + 20;   // the optional header, from the PE header
const int kPe32DataDirectories = 96;    // the data directories, from the optional header
const int kDataDirectorySize = 8;
// Directory 4, the security directory, is the one whose address is a file
// offset, not an address in memory: Authenticode signing (signtool,
// osslsigncode) appends the certificate table to the file and points this
// directory at it. Its bytes are not covered by the signature's digest.
const int kSecurityDirectory = 4;
const int kSecurityDirectoryAt = kPeOptionalHeader + kPe32DataDirectories + kSecurityDirectory * kDataDirectorySize;
static_assert(kSecurityDirectoryAt == 152, "the security directory of a PE32 image");
