// A multi-volume set read as ksfx list and ksfx info read it: its entries
// found by scanning every volume from the package's folder (a missing
// volume is asked for on a terminal), and which of its volume files lie
// beside the package.
#pragma once

#include <string>
#include <vector>

#include "core/package_entries.h"

struct VolumeFile {
  int number = 1;
  std::string file;   // its file name beside the package; empty when none was found
};

struct SetScan {
  std::vector<PackageEntry> entries;   // as far as the scan could read
  // Volume 1 up, the missing ones with an empty file: up to the volume that
  // says it is the last, or up to a missing one followed by another.
  std::vector<VolumeFile> volumes;
  bool lastFound = false;   // the volume that says it is the last is among them
  int returnError = 0;      // errno when the current folder could not be entered again
};

// Scans the multi-volume set open in run (OpenPackageAsStub of package, a
// full path) through the terminal front end, then looks for its volumes
// beside the package as the stub looks for them (by the pattern of the
// package's name and each file's volume tag). A volume that could not be
// had ends the scan with run.abortFlag set; a set whose volumes hold other
// entries than its end record lists is marked damaged (run.archiveDamaged).
SetScan ScanSet(const std::string& package);
