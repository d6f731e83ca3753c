// Folder creation for the extraction and for the destination the user accepts.
#include "extract/folders.h"

#include <string.h>

#include "package/run_state.h"
#include "platform/platform.h"

namespace {

const int kRootLength = 3;   // C:\ : the drive's root is never created

// Creates the folder held in the first length characters of path (a
// scratch copy that CreateTreeIn cuts and restores), after its parents.
int CreateTreeIn(char* path, int length) {
  if (length <= kRootLength) return 0;
  int separator = length - 1;
  while (separator >= 0 && path[separator] != '\\' && path[separator] != '/') separator--;
  if (separator >= 0) CreateTreeIn(path, separator);
  char kept = path[length];
  path[length] = 0;
  int created = PlatformCreateFolder(path);
  path[length] = kept;
  return created;
}

}  // namespace

void CreateParentFolders(const char* path) {
  char folder[kPathSize];
  // When the file's own folder exists, so does every folder above it:
  // nothing is left to attempt (entries mostly share their folders).
  int last = -1;
  for (int i = 0; path[i] && i < kPathSize - 1; i++)
    if (path[i] == '\\') last = i;
  if (last >= kRootLength) {
    memcpy(folder, path, (size_t)last);
    folder[last] = 0;
    u32 attributes = PlatformGetAttributes(folder);
    if (attributes != kNoAttributes && (attributes & kAttributeFolder)) return;
  }
  for (int i = 0; path[i] && i < kPathSize - 1; i++) {
    if (i < kRootLength || path[i] != '\\') continue;
    memcpy(folder, path, (size_t)i);
    folder[i] = 0;
    PlatformCreateFolder(folder);
  }
}

int CreateFolderTree(const char* path) {
  char scratch[kPathSize];
  int length = (int)strlen(path);
  if (length >= kPathSize) return 0;
  memcpy(scratch, path, (size_t)length + 1);
  return CreateTreeIn(scratch, length);
}

int SomethingInTheWay(const char* path, int from) {
  char prefix[kPathSize];
  int length = (int)strlen(path);
  if (length >= kPathSize) return 0;
  memcpy(prefix, path, (size_t)length + 1);
  for (int i = from; i <= length; i++) {
    if (i < length && prefix[i] != '\\') continue;
    prefix[i] = 0;
    int blocked = PlatformIsInTheWay(prefix);
    prefix[i] = path[i];
    if (blocked) return 1;
  }
  return 0;
}
