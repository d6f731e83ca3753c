// Creating the folders on the way to a path. '\' and '/' both separate.
#pragma once

#include "common/types.h"

// Creates, from the top down, every folder named on path below its root
// (behind its first three characters, such as C:\); the last component is
// not created. Nothing is attempted when the folder holding that component
// exists; otherwise failures are ignored: an existing folder is attempted
// again. folderAttributes are that folder's attributes when the caller has
// just looked at them (SomethingInTheWay), or kNoAttributes to look.
void CreateParentFolders(const char* path, u32 folderAttributes);

// Creates the folder path with all its missing parents. 1 when path itself
// was created by this call; 0 when path is shorter than four characters,
// already exists or cannot be created.
int CreateFolderTree(const char* path);

// What the walk of SomethingInTheWay found at the end of the path, each
// kNoAttributes when nothing stands there or it was not looked at.
struct PathSeen {
  u32 self;     // the attributes of the path itself
  u32 folder;   // the attributes of the folder holding it, when it lies from `from` on
};

// 1 when a link or a special file (PlatformIsInTheWay) stands on path at
// any of its folders from the character from on, or at path itself: a file
// written there could land outside the destination, or block the run.
// Otherwise what the walk found at the end of path goes to seen.
int SomethingInTheWay(const char* path, int from, PathSeen* seen);
