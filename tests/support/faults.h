// Faults injected through the platform layer. The unit tests are linked with
// --wrap for the calls below, so every engine call passes through here first
// (tests run as root, where file permissions stop nothing).
#pragma once

#include <string>
#include <vector>

struct Faults {
  // PlatformCreate fails for every path containing this text (empty: none),
  // with errno EACCES.
  std::string failCreate;
  // PlatformOpenRead fails for every path containing this text (empty: none),
  // with errno EACCES.
  std::string failOpen;
  // Bytes that writes may still store in all; past it writes come up short,
  // as on a full disk, with errno ENOSPC (-1: no limit).
  long long writeBudget = -1;
  // A read whose range covers this absolute offset, of a file whose path
  // contains readFailPath (empty: any file), fails with -1 (-1: none).
  long long failReadAt = -1;
  std::string readFailPath;
  // Writes report success and store nothing (entries of gigabytes without
  // filling the disk).
  bool discardWrites = false;
  // Handles open now (opened or created through the layer, not yet closed).
  int openHandles = 0;
  // Writes stored after this flag was set count here (to show that nothing
  // is written after a stop).
  bool countWrites = false;
  long long writesCounted = 0;
  // The byte count of every write that stored bytes, in order.
  std::vector<int> writeSizes;

  void Reset();
};

extern Faults faults;

