#include "package/zip_format.h"

i32 LastSignature(const u8* bytes, i32 before, u8 kind) {
  const u32 signature = ZipSignature(kind);
  for (i32 i = before - 1; i >= 0; i--)
    if (ReadLe32(bytes + i) == signature) return i;
  return -1;
}

const u8* FindExtraBlock(const u8* extra, int length, u16 tag) {
  for (int at = 0; at + kExtraBlockHeaderSize <= length;) {
    int size = ReadLe16(extra + at + 2);
    if (size > length - at - kExtraBlockHeaderSize) return 0;   // a block cut short ends the field
    if (ReadLe16(extra + at) == tag) return extra + at;
    at += kExtraBlockHeaderSize + size;
  }
  return 0;
}

int ReadZip64Values(const u8* extra, int length, u8 marked, u64 values[3]) {
  if (!marked) return 1;
  const u8* block = FindExtraBlock(extra, length, kZip64ExtraTag);
  if (!block) return 0;
  // The disk number follows the three in four bytes; a package is one
  // disk, so only its presence is checked.
  int left = ReadLe16(block + 2) - ((marked & kZip64DiskStart) ? 4 : 0);
  block += kExtraBlockHeaderSize;
  for (int i = 0; i < 3; i++, marked >>= 1) {
    if (!(marked & 1)) continue;
    if ((left -= 8) < 0) return 0;
    values[i] = ReadLe64(block);
    block += 8;
  }
  return left >= 0;
}
