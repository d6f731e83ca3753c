// The signed part of a package, found through the stub's security directory.
#include "package/signed_part.h"

#include "package/pe_format.h"
#include "package/run_state.h"
#include "package/zip_format.h"
#include "platform/platform.h"

void FindSignedPart() {
  i32 length = PlatformSeek(run.archiveFile, 0, kSeekEnd);
  run.archiveEnd = length > 0 ? length : 0;
  run.certificateTable = 0;
  run.certificateSize = 0;
  u8 field[kDataDirectorySize];
  if (ReadPart(kPeHeaderPointer, field, 4) != 4) return;
  i32 at = (i32)(ReadLe32(field) + kSecurityDirectoryAt);
  if (ReadPart(at, field, kDataDirectorySize) != kDataDirectorySize) return;
  // A table that is not behind the settings and wholly inside the file is
  // no signature of this package: the file is read as it is.
  u32 table = ReadLe32(field), size = ReadLe32(field + 4);
  if (table <= (u32)kSettingsStrings || table > (u32)run.archiveEnd || size > (u32)run.archiveEnd - table) return;
  run.certificateTable = (i32)table;
  run.certificateSize = (i32)size;
  run.archiveEnd = (i32)table;
}

int ReadPart(i32 offset, void* buffer, int count) {
  // A negative offset compares as one past the end.
  if ((u32)offset >= (u32)run.archiveEnd) return 0;
  if (count > run.archiveEnd - offset) count = run.archiveEnd - offset;
  return PlatformReadAt(run.archiveFile, offset, buffer, count);
}
