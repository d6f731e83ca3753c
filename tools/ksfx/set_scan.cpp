// The scan of a multi-volume set for ksfx list and ksfx info.
#include "set_scan.h"

#include <cerrno>

#include "core/engine_run.h"
#include "input/volume_chain.h"
#include "package/run_state.h"
#include "package/zip_format.h"
#include "platform/platform.h"
#include "terminal.h"

namespace {

// The more-volumes byte of the volume file in the current folder; 0 when
// it cannot be read (taken as the last, as the volume chain takes it).
bool MoreVolumesAfter(const char* file) {
  int handle = PlatformOpenRead(file);
  if (handle == kInvalidHandle) return false;
  unsigned char more = 0;
  bool read = PlatformReadAt(handle, kVolumeTagMore, &more, 1) == 1;
  PlatformClose(handle);
  return read && more != 0;
}

// The volumes of the set whose first volume is the file name in the
// current folder, and whether its last one was found. After a missing
// volume the search goes on with the next number; a second missing one in
// a row ends it, as nothing tells how many volumes the set has.
std::vector<VolumeFile> VolumesBeside(const char* name, bool more, bool& lastFound) {
  std::vector<VolumeFile> volumes(1);
  volumes[0].file = name;
  bool missedOne = false;
  for (int number = 2; more; number++) {
    char found[kPathSize];
    VolumeFile volume;
    volume.number = number;
    if (FindVolumeFile(name, number, found)) {
      volume.file = found;
      more = MoreVolumesAfter(found);
      missedOne = false;
    } else if (missedOne) {
      break;
    } else {
      missedOne = true;
    }
    volumes.push_back(volume);
  }
  lastFound = !more;
  return volumes;
}

}  // namespace

SetScan ScanSet(const std::string& package) {
  SetScan scan;
  const bool more = run.moreVolumes != 0;   // the first volume's, before the scan moves on
  const std::string name = BaseName(run.modulePath);
  TerminalOptions terminal;
  terminal.quiet = true;
  BeginTerminalRun(terminal);
  bool returned = RunInPackageFolder(package, [&] {
    scan.entries = ScannedEntries();
    scan.volumes = VolumesBeside(name.c_str(), more, scan.lastFound);
  });
  if (!returned) scan.returnError = errno;
  EndTerminalRun();
  return scan;
}
