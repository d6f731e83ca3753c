#include "package/zip_format.h"

// "PK", the common half of every ZIP signature (see zip_format.h).
u16 zipMagic = 0x4B50;

i32 LastSignature(const u8* bytes, i32 before, u8 kind) {
  const u32 signature = ZipSignature(kind);
  for (i32 i = before - 1; i >= 0; i--)
    if (ReadLe32(bytes + i) == signature) return i;
  return -1;
}
