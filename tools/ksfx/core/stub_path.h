// Where ksfx finds the stub when no --stub is given. The places are named
// from the folder of the running program itself, so that an installed tree
// still works when moved as a whole, and a build folder finds the stub its
// Windows build made.
#pragma once

#include <string>
#include <vector>

// The places a stub is looked for, in order, for the program at the
// absolute programPath (PREFIX/bin/ksfx, say):
//   PREFIX/bin/ksfx-stub.exe         beside the program (ksfx.exe in build/win32)
//   PREFIX/share/ksfx/ksfx-stub.exe  the installed layout
//   PREFIX/win32/ksfx-stub.exe       build/win32 beside build/native
std::vector<std::string> StubPlaces(const std::string& programPath);

// The first of the running program's StubPlaces that is a file. False, with
// a one-line error naming every place looked in, when there is none.
bool FindStub(std::string& stub, std::string& error);
