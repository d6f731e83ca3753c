// The engine's run over a package file, made as the stub makes it: ksfx
// extract and ksfx test, and the tests, run the engine through these. The
// front end that the engine calls is the one the program links (the
// terminal in ksfx, the scripted one in the tests).
#pragma once

#include <functional>
#include <string>

// path with '\' separators, as the engine takes paths.
std::string EnginePath(std::string path);

// Opens package (a full path) as the stub opens itself: run.modulePath :=
// package in the engine's form, then OpenPackage, which leaves what it
// found in run (archiveFile, archiveDamaged, settings). False, with nothing
// opened, when the path does not fit in run.modulePath.
bool OpenPackageAsStub(const std::string& package);

// Runs body over the package open in run with the package's folder as the
// current folder: the volume chain looks for the later volumes there, as
// the stub, started from its own folder, finds them beside itself. Then
// closes the volume left open and goes back to the previous current folder.
// False, with errno telling why, when that folder could not be entered
// again; body ran all the same.
bool RunInPackageFolder(const std::string& package, const std::function<void()>& body);

// RunInPackageFolder with ExtractAll as the body.
bool ExtractInPackageFolder(const std::string& package);
