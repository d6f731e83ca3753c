// Creating the folders on the way to a path.
#pragma once

// Creates, from the top down, every folder named on path below its root
// (behind its first three characters, such as C:\); the last component is
// not created. Failures are ignored: an existing folder is attempted again.
void CreateParentFolders(const char* path);

// Creates the folder path with all its missing parents. 1 when path itself
// was created by this call; 0 when path is shorter than four characters,
// already exists or cannot be created. '\' and '/' both separate.
int CreateFolderTree(const char* path);
