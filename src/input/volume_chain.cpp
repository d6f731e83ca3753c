// The volume chain: each continuation volume is found by a name pattern
// built from the program file's name and by the number in its volume tag.
#include "input/volume_chain.h"

#include <string.h>

#include "package/volume_names.h"
#include "package/zip_format.h"
#include "platform/platform.h"
#include "frontend/prompts.h"

namespace {

// Drive index of the program file: 0 for A: up to 25 for Z:, 2 for a path
// without a drive letter. A: and B: mean removable disks.
int DriveIndex() {
  char c = run.modulePath[0];
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return 2;
}

// The pattern every volume's name fits (volume_names.h): SETUP.EXE gives
// SETU*.EXE, A1.EXE gives A1*.EXE.
void SearchPattern(const char* name, int length, char* pattern) {
  int head = VolumeNameStart(length);
  memcpy(pattern, name, (size_t)head);
  pattern[head] = '*';
  memcpy(pattern + head + 1, name + length - kVolumeNameEnd, kVolumeNameEnd + 1);  // with the NUL
}

// The volume tag's number of the file, or -1 when it cannot be read.
i32 StoredVolumeNumber(const char* file) {
  int handle = PlatformOpenRead(file);
  if (handle == kInvalidHandle) return -1;
  u8 tag[2];
  int n = PlatformReadAt(handle, kVolumeTagNumber, tag, 2);
  PlatformClose(handle);
  return n == 2 ? ReadLe16(tag) : -1;
}

// FindVolumeFile, then opening what it found: the handle, or -1 (with the
// found name in answer when the file matched but would not open).
int OpenVolume(const char* name, i32 wanted, char* answer) {
  char found[kPathSize];
  if (!FindVolumeFile(name, wanted, found)) return kInvalidHandle;
  int handle = PlatformOpenRead(found);
  if (handle == kInvalidHandle) strcpy(answer, found);
  return handle;
}

}  // namespace

const char* BaseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; p++)
    if (*p == '\\') base = p + 1;
  return base;
}

int FindVolumeFile(const char* name, i32 number, char* found) {
  int length = (int)strlen(name);
  if (length <= kVolumeNameEnd) return 0;
  char pattern[kVolumeNameStart + 1 + kVolumeNameEnd + 1];
  SearchPattern(name, length, pattern);
  FolderSearch* search = PlatformFindFirst(pattern, found);
  if (!search) return 0;
  int matched = 0;
  do {
    if (StoredVolumeNumber(found) == (number & 0xFFFF)) {
      matched = 1;
      break;
    }
  } while (PlatformFindNext(search, found));
  PlatformFindClose(search);
  return matched;
}

void OpenNextVolume() {
  if (run.archiveFile != kInvalidHandle) PlatformClose(run.archiveFile);
  run.archiveFile = kInvalidHandle;
  if (run.moreVolumes == 0) {
    run.readPos = 0;
    return;
  }

  int driveIndex = DriveIndex();
  i32 wanted = run.volumeNumber + 1;
  char answer[kPromptTextSize] = "";
  int handle = OpenVolume(BaseName(run.modulePath), wanted, answer);
  while (handle == kInvalidHandle) {
    if (driveIndex < 2) {
      if (!PromptInsertDisk(wanted, driveIndex)) {
        run.abortFlag = 1;
        run.readPos = 0;
        return;
      }
      strcpy(answer, run.modulePath);
    } else {
      if (!answer[0]) strcpy(answer, run.modulePath);
      if (!PromptVolumeLocation(answer, wanted)) {
        run.abortFlag = 1;
        run.readPos = 0;
        return;
      }
      answer[kPromptTextSize - 1] = 0;
      if (!answer[0]) strcpy(answer, run.modulePath);
    }
    handle = OpenVolume(BaseName(answer), wanted, answer);
  }

  // A tag or continuation size that cannot be read whole is taken as the
  // last volume and no size: never as bytes left over from another volume.
  run.archiveFile = handle;
  u8 field[4];
  run.moreVolumes = PlatformReadAt(handle, kVolumeTagMore, field, 1) == 1 ? field[0] : 0;
  i32 length = PlatformSeek(handle, 0, kSeekEnd);
  run.archiveEnd = length > 0 ? length : 0;
  run.continuationSize = 0;
  if (PlatformReadAt(handle, kContinuationSizeOffset, field, 4) == 4)
    run.continuationSize = ClampEntrySize(ReadLe32(field));
  PlatformSeek(handle, kVolumeDataStart, kSeekBegin);
  run.readPos = kVolumeDataStart;
  run.volumeNumber++;
}
