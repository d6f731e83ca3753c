// ksfx list: every entry of a package with its sizes, method, date,
// attributes and name, read as the stub reads them; a multi-volume set by
// scanning its volumes, with the volume each entry starts in.
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "commands.h"
#include "console.h"
#include "core/engine_run.h"
#include "core/os.h"
#include "package/run_state.h"
#include "core/package_entries.h"
#include "platform/platform.h"
#include "set_scan.h"

namespace {

std::string MethodText(uint16_t method) {
  // 0 and 8 are ZIP's numbers for stored and deflated; another method is shown by its bare number,
  // so 12 gives "12".
  return method == 0 ? "stored" : method == 8 ? "deflated" : std::to_string(method);
}

// The cipher of the Enc column, and of the JSON list.
std::string CipherText(const PackageEntry& e) {
  if (!e.encrypted) return "no";
  // Strengths 1, 2 and 3 give 128, 192 and 256 bits (64 + 64 * 3 = 256). Strength 0 on an
  // encrypted entry means the older ZIP cipher.
  return e.aesStrength ? "AES-" + std::to_string(64 + 64 * e.aesStrength) : "ZipCrypto";
}

std::string CipherName(const PackageEntry& e) {
  if (!e.encrypted) return "none";
  // The same sum as in CipherText, spelled for programs: strength 2 gives aes192. A change to one
  // function needs the other looked at too.
  return e.aesStrength ? "aes" + std::to_string(64 + 64 * e.aesStrength) : "zipcrypto";
}

// Names are printed as UTF-8, as the entries are written (NameText).
void PrintTable(const std::vector<PackageEntry>& entries, bool volumes) {
  // The widths here and in the row format below must change together, or the headings no longer
  // stand over their columns.
  std::printf("%10s %10s %-8s %-10s %-8s %-5s %-9s %s%s\n", "Size", "Compressed", "Method", "Date", "Time", "Attr",
              "Enc", volumes ? "Volume " : "", "Name");
  // The sums are 64 bits wide because single sizes are 32-bit values, and a few large entries
  // together can pass 4 GiB.
  uint64_t size = 0, compressed = 0;
  for (const PackageEntry& e : entries) {
    char volume[16] = "";
    // Six places and a space, as wide as the "Volume " heading. For a single package the string
    // stays empty and the column vanishes from both heading and rows.
    if (volumes) std::snprintf(volume, sizeof volume, "%-6d ", e.volume);
    std::printf("%10u %10u %-8s %-10s %-8s %-5s %-9s %s%s\n", e.size, e.compressedSize,
                MethodText(e.method).c_str(), DosDateText(e.dosDate).c_str(), DosTimeText(e.dosTime).c_str(),
                AttributeLetters(e.attributes).c_str(), CipherText(e).c_str(), volume, e.name.c_str());
    size += e.size;
    compressed += e.compressedSize;
  }
  std::printf("%zu entries, %llu bytes, %llu bytes compressed\n", entries.size(), (unsigned long long)size,
              (unsigned long long)compressed);
}

void PrintJson(const std::vector<PackageEntry>& entries, bool volumes) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  uint64_t size = 0, compressed = 0;
  for (const PackageEntry& e : entries) {
    nlohmann::ordered_json j = {
        {"name", e.name},
        {"size", e.size},
        {"compressedSize", e.compressedSize},
        {"method", MethodText(e.method)},
        {"date", DosDateText(e.dosDate)},
        {"time", DosTimeText(e.dosTime)},
        {"attributes", AttributeLetters(e.attributes)},
        {"encrypted", e.encrypted},
        {"encryption", CipherName(e)},
    };
    // Without a set the key is left out altogether, not written as null.
    if (volumes) j["volume"] = e.volume;
    list.push_back(j);
    size += e.size;
    compressed += e.compressedSize;
  }
  nlohmann::ordered_json j = {
      {"schemaVersion", 1},
      {"entries", list},
      {"totals", {{"entries", entries.size()}, {"size", size}, {"compressedSize", compressed}}},
  };
  // NameText gives valid UTF-8; were a byte not, it would show as U+FFFD.
  std::printf("%s\n", j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
}

}  // namespace

int ListCommand(const std::string& package, bool json) {
  std::string path;
  if (!OpenPackage(package, "list", &path)) return kExitBadInput;
  // Decides both how the entries are read and whether the output has a volume column, so it is
  // taken once, before the scan.
  const bool volumes = run.settings.multiVolume != 0;
  std::vector<PackageEntry> entries;
  int returnError = 0;
  if (volumes) {
    SetScan scan = ScanSet(path);
    entries = scan.entries;
    returnError = scan.returnError;
  } else {
    // DirectoryEntries is given no handle and works on the package open in run, so it has to come
    // before the close.
    entries = DirectoryEntries();
    PlatformClose(run.archiveFile);
    run.archiveFile = kInvalidHandle;
  }
  if (json)
    PrintJson(entries, volumes);
  else
    PrintTable(entries, volumes);
  if (returnError)
    std::fprintf(stderr, "ksfx list: cannot return to the current folder: %s\n", std::strerror(returnError));
  // The entries found so far have been printed by now; the message and the exit code tell a script
  // that the list is partial. This comes before the damage report, so a stop decides the code.
  if (run.abortFlag) {
    std::fprintf(stderr, "ksfx list: the scan was stopped in or after volume %d: later entries are not listed\n",
                 (int)run.volumeNumber);
    return kExitStopped;
  }
  return ReportDamage("list", package) ? kExitBadInput : kExitOk;
}
