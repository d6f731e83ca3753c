// ksfx info: what the stub will see in a package, read by the engine's own
// package opening over the POSIX platform layer.
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "ansi.h"
#include "commands.h"
#include "package/package.h"
#include "package/run_state.h"
#include "package/zip_format.h"
#include "platform/platform.h"

namespace {

// 1234567 as "1,234,567", the way the Welcome page shows sizes.
std::string Grouped(long long value) {
  // The sign is left out of the digits so that it is not counted in the groups; it goes back on at
  // the return, so -123456 gives -123,456.
  std::string digits = std::to_string(value < 0 ? -value : value), out;
  // A comma goes before a digit when the digits still to come, that one included, number a
  // multiple of three: in 1234567 six are left at i = 1 and three at i = 4. The i > 0 test keeps
  // 123456 from starting with a comma.
  for (size_t i = 0; i < digits.size(); i++) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return value < 0 ? "-" + out : out;
}

}  // namespace

// Looks at the file through a handle of its own, closed before the verdict, so InfoCommand opens
// the package afresh. reason is written only when the result is false.
bool ProbePackage(const std::string& package, std::string& reason) {
  int probe = PlatformOpenRead(package.c_str());
  if (probe < 0) {
    reason = "cannot open " + package;
    return false;
  }
  // Zeros to begin with, so that a read that brings nothing fails the MZ comparison below instead
  // of comparing stray bytes.
  unsigned char head[2] = {0, 0};
  int32_t length = PlatformSeek(probe, 0, kSeekEnd);
  ReadAt(probe, 0, head, 2);
  PlatformClose(probe);
  if (length < kSettingsStrings || head[0] != 'M' || head[1] != 'Z') {
    reason = package + " is not a package (no stub and settings block)";
    return false;
  }
  return true;
}

// Goes by run.archiveDamaged, so it tells something only once the package has been opened.
// InfoCommand turns its result into the exit code.
bool ReportDamage(const char* command, const std::string& package) {
  const char* why;
  switch (run.archiveDamaged) {
    case kDamageNone: return false;
    case kDamageNoEndRecord: why = "it has no end of central directory record, so no entry can be found"; break;
    case kDamageDirectory:
      why = "its central directory cannot be read to the end its end record gives, so entries are missing";
      break;
    default: why = "its volumes do not hold every entry the set lists (a volume is cut short or damaged)"; break;
  }
  std::fprintf(stderr, "ksfx %s: %s is damaged or incomplete: %s\n", command, package.c_str(), why);
  return true;
}

int InfoCommand(const std::string& package, bool json) {
  // run.modulePath is a fixed array and the strcpy below checks no length. A name exactly as long
  // as the array is refused too, since its terminating zero would not fit.
  if (package.size() >= sizeof run.modulePath) {
    std::fprintf(stderr, "ksfx: %s: path too long (at most 259 characters)\n", package.c_str());
    return kExitBadInput;
  }
  std::string reason;
  if (!ProbePackage(package, reason)) {
    std::fprintf(stderr, "ksfx: %s\n", reason.c_str());
    return kExitBadInput;
  }

  std::strcpy(run.modulePath, package.c_str());
  // OpenPackage takes no argument: the path reaches it through run.modulePath, so the copy must
  // come first, and the results are read back from run.
  OpenPackage();
  unsigned char tag[2] = {0, 0};
  ReadAt(run.archiveFile, kVolumeTagNumber, tag, 2);
  PlatformClose(run.archiveFile);
  run.archiveFile = kInvalidHandle;

  const PackageSettings& s = run.settings;
  const unsigned volumeNumber = ReadLe16(tag);
  if (json) {
    // ordered_json keeps the keys in the order written here. The settings' strings go through
    // AnsiToUtf8 because dump throws on text that is not UTF-8.
    nlohmann::ordered_json j = {
        {"confirmOverwrite", s.confirmOverwrite != 0},
        {"multiVolume", s.multiVolume != 0},
        {"defaultFolder", AnsiToUtf8(s.defaultFolder)},
        {"launchCommand", AnsiToUtf8(s.launchCommand)},
        {"caption", AnsiToUtf8(s.caption)},
        {"description", AnsiToUtf8(s.description)},
        {"volumeNumber", volumeNumber},
        {"moreVolumes", run.moreVolumes},
        {"dataStart", run.readPos},
        {"entryCount", run.entryCount},
        {"totalSize", run.totalSize},
        {"damaged", run.archiveDamaged != kDamageNone},
    };
    std::printf("%s\n", j.dump(2).c_str());
    // A damaged package is shown all the same, and then named on stderr.
    return ReportDamage("info", package) ? kExitBadInput : kExitOk;
  }
  std::printf("Caption:           %s\n", AnsiToUtf8(s.caption).c_str());
  std::printf("Description:       %s\n", AnsiToUtf8(s.description).c_str());
  std::printf("Default folder:    %s\n", AnsiToUtf8(s.defaultFolder).c_str());
  std::printf("Launch command:    %s\n", AnsiToUtf8(s.launchCommand).c_str());
  std::printf("Confirm overwrite: %s\n", s.confirmOverwrite ? "yes" : "no");
  std::printf("Multi-volume:      %s\n", s.multiVolume ? "yes" : "no");
  std::printf("Volume:            %u (more volumes: %u)\n", volumeNumber, run.moreVolumes);
  std::printf("Data start:        %s\n", Grouped(run.readPos).c_str());
  std::printf("Entries:           %s\n", Grouped(run.entryCount).c_str());
  std::printf("Total size:        %s bytes\n", Grouped(run.totalSize).c_str());
  return ReportDamage("info", package) ? kExitBadInput : kExitOk;
}
