// The DOS attribute bits of a file: an entry's in a ZIP archive (the low
// byte of the external attributes, from DOS and Windows archivers), and
// Win32's own FILE_ATTRIBUTE_* bits, which have the same values.
#pragma once

#include <stdint.h>

const uint32_t kAttributeReadOnly = 0x01;     // FILE_ATTRIBUTE_READONLY
const uint32_t kAttributeHidden = 0x02;       // FILE_ATTRIBUTE_HIDDEN
const uint32_t kAttributeSystem = 0x04;       // FILE_ATTRIBUTE_SYSTEM
const uint32_t kAttributeVolumeLabel = 0x08;  // a disk's label, never a file's
const uint32_t kAttributeFolder = 0x10;       // FILE_ATTRIBUTE_DIRECTORY
const uint32_t kAttributeArchive = 0x20;      // FILE_ATTRIBUTE_ARCHIVE: changed since the last backup
