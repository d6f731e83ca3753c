// Folder creation for the extraction and for the destination the user accepts.
#include "extract/folders.h"

#include <string.h>

#include "package/run_state.h"
#include "platform/platform.h"

namespace {

const int kRootLength = 3;   // C:\ : the drive's root is never created

int IsSeparator(char c) { return c == '\\' || c == '/'; }

// A walk down the folders named on a path, top down: each step cuts prefix
// at the next separator, and the last step leaves it whole.
struct FolderWalk {
  char prefix[kPathSize];   // the walked part of the path, cut at `at`
  const char* path;         // the path walked, to restore each cut from
  int at;                   // where prefix is cut: a separator, or end
  int end;                  // the length of the walked part
};

// Starts a walk over the first length characters of path whose first step
// stops at the first separator at or behind from. prefix holds the whole
// walked part until the first step. 0 when it does not fit kPathSize.
int StartWalk(FolderWalk* walk, const char* path, int length, int from) {
  if (length >= kPathSize) return 0;
  memcpy(walk->prefix, path, (size_t)length);
  walk->prefix[length] = 0;
  walk->path = path;
  walk->at = from - 1;
  walk->end = length;
  return 1;
}

// Takes the next step of the walk. 1 with prefix naming the next folder
// down; 0 when the walked part was the last.
int NextFolder(FolderWalk* walk) {
  int i = walk->at;
  if (i >= walk->end) return 0;
  if (i >= 0) walk->prefix[i] = walk->path[i];
  for (i++; i < walk->end; i++)
    if (IsSeparator(walk->prefix[i])) break;
  walk->prefix[i] = 0;
  walk->at = i;
  return 1;
}

}  // namespace

void CreateParentFolders(const char* path, u32 folderAttributes) {
  int last = -1;
  for (int i = 0; path[i] && i < kPathSize - 1; i++)
    if (IsSeparator(path[i])) last = i;
  FolderWalk walk;
  if (last < kRootLength || !StartWalk(&walk, path, last, kRootLength)) return;
  // When the file's own folder exists, so does every folder above it:
  // nothing is left to attempt (entries mostly share their folders).
  u32 attributes = folderAttributes != kNoAttributes ? folderAttributes : PlatformGetAttributes(walk.prefix);
  if (attributes != kNoAttributes && (attributes & kAttributeFolder)) return;
  while (NextFolder(&walk)) PlatformCreateFolder(walk.prefix);
}

int CreateFolderTree(const char* path) {
  FolderWalk walk;
  int created = 0;
  if (!StartWalk(&walk, path, (int)strlen(path), kRootLength + 1)) return 0;
  while (NextFolder(&walk)) created = PlatformCreateFolder(walk.prefix);
  return created;
}

int SomethingInTheWay(const char* path, int from, PathSeen* seen) {
  FolderWalk walk;
  seen->self = seen->folder = kNoAttributes;
  if (!StartWalk(&walk, path, (int)strlen(path), from)) return 0;
  while (NextFolder(&walk)) {
    u32 attributes;
    if (PlatformIsInTheWay(walk.prefix, &attributes)) return 1;
    seen->folder = seen->self;
    seen->self = attributes;
  }
  return 0;
}
