// ksfx info: what the stub will see in a package, read by the engine's own
// package opening; of a multi-volume set, the entries found by scanning
// every volume and which volumes lie beside the package.
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "core/ansi.h"
#include "commands.h"
#include "console.h"
#include "core/engine_run.h"
#include "core/os.h"
#include "frontend/launch_command.h"
#include "package/run_state.h"
#include "package/signed_part.h"
#include "package/summary.h"
#include "package/zip_format.h"
#include "platform/platform.h"
#include "printable.h"
#include "set_scan.h"

// Works on the digits without their sign and puts a comma wherever a multiple of three digits
// remains: 12345 gets its one comma at i = 2, with three left, and becomes 12,345.
std::string Grouped(long long value) {
  std::string digits = std::to_string(value < 0 ? -value : value), out;
  for (size_t i = 0; i < digits.size(); i++) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return value < 0 ? "-" + out : out;
}

namespace {

// "1 set.exe, 2 missing, 3 set-3.exe", and what is not known of the rest.
std::string VolumesText(const SetScan& scan) {
  std::string text;
  for (const VolumeFile& v : scan.volumes)
    text += (text.empty() ? "" : ", ") + std::to_string(v.number) + " " + (v.file.empty() ? "missing" : v.file);
  // The list by itself cannot show that the set goes on beyond its last item, so that is said in
  // words unless the scan reached the last volume.
  return scan.lastFound ? text : text + "; the last volume was not found";
}

nlohmann::ordered_json VolumesJson(const SetScan& scan) {
  // Made an array explicitly: with no volumes it prints as [], where a default value would print
  // as null.
  nlohmann::ordered_json volumes = nlohmann::ordered_json::array();
  // A missing volume keeps its place in the array, with file null and present false, so a reader
  // can tell which number is lacking.
  for (const VolumeFile& v : scan.volumes)
    volumes.push_back({{"number", v.number},
                       {"file", v.file.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(v.file)},
                       {"present", !v.file.empty()}});
  return volumes;
}

// The description as info shows it: each of its lines (the Welcome page
// breaks it there) under the one before, the other control characters
// written out.
std::string DescriptionLines(const std::string& description) {
  std::string shown;
  // The bound is <=, so an empty description still makes one pass and the text after a closing
  // line feed counts as a line, even when empty: "a\n" gives "a" and then an empty line, at start
  // = 2.
  for (size_t start = 0, end; start <= description.size(); start = end + 1) {
    end = description.find('\n', start);
    if (end == std::string::npos) end = description.size();
    std::string line = description.substr(start, end - start);
    // The search stops at the line feed alone, so the carriage return of a CR LF pair is still at
    // the line's end; it is dropped before Printable would see it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // start is 0 only for the first line, which follows the label; each later one is moved in to
    // stand under it.
    shown += (start ? "\n                   " : "") + Printable(line);
  }
  return shown;
}

}  // namespace

// The checks run from the most particular reason to the most general, so the user reads the one
// that helps most. No handle stays open, whatever the result.
bool ProbePackage(const std::string& package, std::string& reason) {
  struct stat st;
  // Asked before opening, because a POSIX system lets a folder be opened for reading, and the
  // later checks would then describe it less clearly.
  if (stat(package.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    reason = package + " is a folder, not a package";
    return false;
  }
  int probe = PlatformOpenRead(package.c_str());
  if (probe < 0) {
    reason = "cannot open " + package + ": " + PlatformErrorText(PlatformLastError());
    return false;
  }
  unsigned char head[2] = {0, 0};
  int64_t length = PlatformSeek(probe, 0, kSeekEnd);
  PlatformReadAt(probe, 0, head, 2);
  PlatformClose(probe);
  unsigned volume = 0;
  // A later volume has no MZ at its start, so it would otherwise get the general refusal below.
  // Volume 1, or a file without a readable volume prefix, falls through to that refusal. volume is
  // compared only after ReadVolumePrefix has had its chance to set it.
  if ((head[0] != 'M' || head[1] != 'Z') && ReadVolumePrefix(package, volume) && volume > 1) {
    std::string first = FirstVolumeName(package, volume);
    reason = package + " is volume " + std::to_string(volume) + " of a multi-volume set; start from its first volume" +
             (first.empty() ? ", the one that begins with the stub" : ", " + first);
    return false;
  }
  if (length < kSettingsStrings || head[0] != 'M' || head[1] != 'Z') {
    reason = package + " is not a package (no stub and settings block)";
    return false;
  }
  return true;
}

// Reports the state left in run by the opening or the run since. The callers choose the exit code
// from the result; extract and test call it before they look at a stop, so damage is named even
// then.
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

// An offset of 0 in run.certificateTable stands for no signature, here as in the other commands.
std::string SignedText() {
  if (!run.certificateTable) return "no";
  return "yes (certificate table of " + Grouped(run.certificateSize) + " bytes at " + Grouped(run.certificateTable) +
         ")";
}

// Reads from the package that is open in run, so TestCommand calls it before the engine's run.
// Unsigned packages and multi-volume sets give true without a look at the file; why is set only
// with false.
bool ArchiveInSignedPart(std::string& why) {
  if (!run.certificateTable || run.settings.multiVolume) return true;
  // The records are read only in front of the table; the end record's
  // comment, which nothing reads, must end there too.
  i64 at = FindEndRecord();
  u8 length[2];
  if (at < 0 || ReadPart(at + kEndCommentLength, length, 2) != 2) return true;   // damaged: said otherwise
  // The comment may end exactly where the table begins. With ZIP's 22-byte end record at 4970 and
  // the table at 5000, a comment of 8 bytes passes and one of 9 does not.
  if (at + kEndRecordSize + ReadLe16(length) <= run.certificateTable) return true;
  why = "the end record's comment runs on into the certificate table, which the signature does not cover";
  return false;
}

// On true the package is open in run.archiveFile, which the caller then has to deal with, and path
// holds its absolute name. On false the message has been printed, so callers just return their
// exit code.
bool OpenPackage(const std::string& package, const char* command, std::string* path) {
  std::string reason;
  *path = AbsolutePath(package);
  if (!ProbePackage(package, reason)) {
    std::fprintf(stderr, "ksfx %s: %s\n", command, reason.c_str());
    return false;
  }
  // A false result here is reported as a path too long; a file that would not open shows up
  // separately, as an invalid handle, so both tests are needed.
  if (!OpenPackageAsStub(*path)) {
    std::fprintf(stderr, "ksfx %s: %s: path too long (at most 259 characters)\n", command, path->c_str());
    return false;
  }
  if (run.archiveFile == kInvalidHandle) {
    std::fprintf(stderr, "ksfx %s: cannot open %s: %s\n", command, package.c_str(),
                 PlatformErrorText(PlatformLastError()).c_str());
    return false;
  }
  return true;
}

int InfoCommand(const std::string& package, bool json) {
  std::string path;
  if (!OpenPackage(package, "info", &path)) return kExitBadInput;
  unsigned char tag[2] = {0, 0};
  PlatformReadAt(run.archiveFile, kVolumeTagNumber, tag, 2);
  // These and dataStart are copied before ScanSet goes through the other volumes, so that they
  // describe the package as it was opened.
  const unsigned volumeNumber = ReadLe16(tag), moreVolumes = run.moreVolumes;
  const i64 dataStart = run.readPos;

  // A single-volume package is counted from its directory, as the stub's
  // Welcome page counts it; a set by a scan of all its volumes.
  const PackageSettings& s = run.settings;
  long long entryCount = run.entryCount, totalSize = run.totalSize;
  SetScan scan;
  if (s.multiVolume) {
    scan = ScanSet(path);
    entryCount = (long long)scan.entries.size();
    // Starts again from zero, because totalSize already holds the directory's figure and the sum
    // over the scanned entries replaces it.
    totalSize = 0;
    for (const PackageEntry& e : scan.entries) totalSize += e.size;
  } else {
    // A single package gets a volume list of one, so the JSON has the same shape for it as for a
    // set.
    scan.volumes.assign(1, VolumeFile());
    scan.volumes[0].file = path.substr(path.find_last_of(PathSeparators()) + 1);
    scan.lastFound = true;
    PlatformClose(run.archiveFile);
    run.archiveFile = kInvalidHandle;
  }

  // The command is split only to be shown; nothing is launched here.
  char program[kLaunchCommandRoom];
  const char* arguments = SplitLaunchCommand(s.launchCommand, program, kLaunchCommandRoom);
  if (json) {
    // Text goes in without Printable, since JSON escapes control characters itself, and numbers go
    // in without grouping commas.
    nlohmann::ordered_json j = {
        {"schemaVersion", 1},
        {"confirmOverwrite", s.confirmOverwrite != 0},
        {"multiVolume", s.multiVolume != 0},
        {"defaultFolder", AnsiToUtf8(s.defaultFolder)},
        {"launchCommand", AnsiToUtf8(s.launchCommand)},
        {"launchProgram", AnsiToUtf8(program)},
        {"launchArguments", AnsiToUtf8(arguments)},
        {"temp", s.tempMode != 0},
        {"admin", s.admin != 0},
        {"caption", AnsiToUtf8(s.caption)},
        {"description", AnsiToUtf8(s.description)},
        {"volumeNumber", volumeNumber},
        {"moreVolumes", moreVolumes},
        {"dataStart", dataStart},
        {"entryCount", entryCount},
        {"totalSize", totalSize},
        {"damaged", run.archiveDamaged != kDamageNone},
        {"signed", run.certificateTable != 0},
        {"certificateTableSize", run.certificateSize},
        {"volumes", VolumesJson(scan)},
        {"lastVolumeFound", scan.lastFound},
    };
    // With the replace handler a byte that is not valid UTF-8, as a volume's file name may hold,
    // prints as U+FFFD; the default handler would throw.
    std::printf("%s\n", j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
  } else {
    std::printf("Caption:           %s\n", Printable(AnsiToUtf8(s.caption)).c_str());
    std::printf("Description:       %s\n", DescriptionLines(AnsiToUtf8(s.description)).c_str());
    std::printf("Default folder:    %s\n", Printable(AnsiToUtf8(s.defaultFolder)).c_str());
    std::printf("Launch command:    %s\n", Printable(AnsiToUtf8(s.launchCommand)).c_str());
    std::printf("Launch program:    %s\n", Printable(AnsiToUtf8(program)).c_str());
    std::printf("Launch arguments:  %s\n", Printable(AnsiToUtf8(arguments)).c_str());
    std::printf("Confirm overwrite: %s\n", s.confirmOverwrite ? "yes" : "no");
    std::printf("Multi-volume:      %s\n", s.multiVolume ? "yes" : "no");
    std::printf("Temp:              %s\n", s.tempMode ? "yes" : "no");
    std::printf("Admin:             %s\n", s.admin ? "yes" : "no");
    std::printf("Volume:            %u (more volumes: %u)\n", volumeNumber, moreVolumes);
    std::printf("Signed:            %s\n", SignedText().c_str());
    std::printf("Data start:        %s\n", Grouped(dataStart).c_str());
    std::printf("Entries:           %s\n", Grouped(entryCount).c_str());
    std::printf("Total size:        %s bytes\n", Grouped(totalSize).c_str());
    if (s.multiVolume) std::printf("Volumes:           %s\n", VolumesText(scan).c_str());
  }

  // A damaged or incomplete package is shown all the same, and then named
  // on stderr.
  if (scan.returnError)
    std::fprintf(stderr, "ksfx info: cannot return to the current folder: %s\n", std::strerror(scan.returnError));
  // Tested before the damage report: after a stopped scan the figures are partial, and the exit
  // code says stopped whatever else is known of the package. A failed return to the folder is only
  // printed and does not change the code.
  if (run.abortFlag) {
    std::fprintf(stderr, "ksfx info: the scan was stopped in or after volume %d: the entries of later volumes "
                 "are not counted\n", (int)run.volumeNumber);
    return kExitStopped;
  }
  return ReportDamage("info", package) ? kExitBadInput : kExitOk;
}
