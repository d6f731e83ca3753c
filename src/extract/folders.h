// Creating the folders on the way to a path. '\' and '/' both separate.
#pragma once

// Creates, from the top down, every folder named on path below its root
// (behind its first three characters, such as C:\); the last component is
// not created. Nothing is attempted when the folder holding that component
// exists; otherwise failures are ignored: an existing folder is attempted
// again.
void CreateParentFolders(const char* path);

// Creates the folder path with all its missing parents. 1 when path itself
// was created by this call; 0 when path is shorter than four characters,
// already exists or cannot be created.
int CreateFolderTree(const char* path);

// 1 when a link or a special file (PlatformIsInTheWay) stands on path at
// any of its folders from the character from on, or at path itself: a file
// written there could land outside the destination, or block the run.
int SomethingInTheWay(const char* path, int from);
