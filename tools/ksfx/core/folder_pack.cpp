// ksfx pack of files and folders: reads and compresses each file on a pool
// of threads, then writes the archive on this one, in name order.
#include "folder_pack.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>

#include "crypt/crc32.h"
#include "deflater.h"
#include "os.h"
#include "package/zip_format.h"
#include "workers.h"
#include "zlib_deflater.h"
#include "zip_cipher.h"
#include "zip_writer.h"
#include "zopfli_parts.h"

namespace {


// One file's way through the packer.
struct Work {
  const SourceEntry* source;
  std::vector<uint8_t> raw;         // the file's bytes
  std::vector<uint8_t> packed;      // its deflated stream; empty: stored
  std::vector<uint8_t> second;      // zlib's stream, when it was asked too
  uint32_t crc32 = 0;
  std::string error;                // why it could not be read
  std::vector<BitRun> parts;        // Zopfli's stream, part by part
};

bool ReadSource(const SourceEntry& source, std::vector<uint8_t>& bytes, std::string& error) {
  std::ifstream in(source.path, std::ios::binary);
  bytes.assign((size_t)source.size, 0);
  errno = 0;
  if (in && in.read((char*)bytes.data(), (std::streamsize)bytes.size()) && in.peek() == EOF) return true;
  error = "cannot read " + source.path.u8string() + ": " +
          (errno ? std::strerror(errno) : "it changed while it was read");
  return false;
}

uint32_t Crc32(const std::vector<uint8_t>& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  // AdvanceCrc counts in signed 32 bits: files of 2 GiB and more in pieces.
  const size_t piece = 1u << 30;
  for (size_t at = 0; at < bytes.size(); at += piece)
    crc = AdvanceCrc(crc, bytes.data() + at, (int32_t)std::min(piece, bytes.size() - at));
  return ~crc;
}

// runs joined into one stream: each begins at the bit where the one before
// it ends.
std::vector<uint8_t> JoinBitRuns(const std::vector<BitRun>& runs) {
  std::vector<uint8_t> out;
  size_t bits = 0;
  for (const BitRun& run : runs) {
    unsigned shift = bits % 8;
    out.resize((bits + 7) / 8);
    for (uint8_t byte : run.bytes) {
      if (shift == 0) {
        out.push_back(byte);
      } else {
        out.back() = (uint8_t)(out.back() | byte << shift);
        out.push_back((uint8_t)(byte >> (8 - shift)));
      }
    }
    bits += run.bits;
    out.resize((bits + 7) / 8);
  }
  return out;
}

// One pack of files: their work, the threads and the progress they report.
struct FolderPack {
  const FolderPackOptions& options;
  std::vector<Work> files;          // the sources that are files, in name order
  std::vector<size_t> order;        // files' indexes, the largest file first
  unsigned threads;
  int level;
  PackProgress total;
  std::atomic<size_t> filesDone{0};
  std::atomic<uint64_t> bytesDone{0};

  FolderPack(const FolderPackOptions& given, const std::vector<SourceEntry>& sources)
      : options(given),
        threads(given.jobs ? given.jobs : ProcessorCount()),
        level(given.best ? kHighestLevel : given.level) {
    for (const SourceEntry& source : sources) {
      if (source.folder) continue;
      files.push_back(Work{&source, {}, {}, {}, 0, {}, {}});
      total.totalBytes += source.size;
    }
    total.totalFiles = files.size();
    // The largest files first, so that no thread is left with a large one at the end.
    order.resize(files.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return files[a].source->size > files[b].source->size; });
  }

  void Report() {
    if (!options.progress) return;
    PackProgress now = total;
    now.files = filesDone;
    now.bytes = bytesDone;
    options.progress(now);
  }

  void Run(size_t count, const std::function<void(size_t)>& job) {
    RunWorkers(threads, count, job, [this] { Report(); });
  }
};

// Reads every file and takes its CRC-32; false with the first file's
// reason (in name order) when one cannot be read.
bool ReadFiles(FolderPack& pack, std::string& error) {
  // AdvanceCrc builds its tables on first use: here, before the threads
  // that share them start.
  AdvanceCrc(0, nullptr, 0);
  pack.Run(pack.files.size(), [&](size_t i) {
    Work& work = pack.files[pack.order[i]];
    if (ReadSource(*work.source, work.raw, work.error)) work.crc32 = Crc32(work.raw);
  });
  for (const Work& work : pack.files)
    if (!work.error.empty()) {
      error = work.error;
      return false;
    }
  return true;
}

// Each file deflated: by the deflater and, at the levels both libraries
// have, by zlib as a second opinion (its longer match search wins on some
// structured text), the two side by side on the threads; the shorter
// stream is kept.
void DeflateFiles(FolderPack& pack) {
  const int level = pack.level;
  const bool secondOpinion = level >= 1 && level <= 9 && !DeflaterIsZlib();
  const size_t perFile = secondOpinion ? 2 : 1;
  pack.Run(pack.files.size() * perFile, [&](size_t i) {
    Work& work = pack.files[pack.order[i / perFile]];
    bool first = i % perFile == 0;
    if (level > 0) {
      if (first) DeflateBuffer(work.raw.data(), work.raw.size(), level, work.packed);
      else ZlibDeflate(work.raw.data(), work.raw.size(), level, work.second);
    }
    if (first) {
      pack.filesDone++;
      pack.bytesDone += work.source->size;
    }
  });
  for (Work& work : pack.files) {
    if (!work.second.empty() && (work.packed.empty() || work.second.size() < work.packed.size()))
      work.packed.swap(work.second);
    std::vector<uint8_t>().swap(work.second);
  }
}

// Zopfli's parts of every file that deflating shrank (one that did not
// shrink is incompressible: stored, and Zopfli would change nothing); the
// joined stream replaces the deflated one where it is shorter.
void ZopfliFiles(FolderPack& pack) {
  struct Part {
    Work* work;
    size_t index;
  };
  std::vector<Part> parts;
  for (Work& work : pack.files) {
    if (work.packed.empty()) {
      pack.bytesDone += work.source->size;
      continue;
    }
    size_t count = (work.raw.size() + kZopfliPartSize - 1) / kZopfliPartSize;
    work.parts.resize(count);
    for (size_t p = 0; p < count; p++) parts.push_back({&work, p});
  }
  pack.Run(parts.size(), [&](size_t i) {
    Work& work = *parts[i].work;
    size_t start = parts[i].index * kZopfliPartSize;
    size_t end = std::min(work.raw.size(), start + kZopfliPartSize);
    work.parts[parts[i].index] = ZopfliPart(work.raw.data(), start, end, end == work.raw.size());
    pack.bytesDone += end - start;
  });
  for (Work& work : pack.files) {
    if (work.parts.empty()) continue;
    std::vector<uint8_t> joined = JoinBitRuns(work.parts);
    if (joined.size() < work.packed.size()) work.packed.swap(joined);
    work.parts.clear();
  }
}

// The archive's entries, in the sources' order, each file's data taken
// from its work (and encrypted with a password). False, with a one-line
// reason, when the system gives no random bytes or the archive would not
// fit a package.
bool MakeEntries(const std::vector<SourceEntry>& sources, FolderPack& pack, std::vector<ZipEntry>& entries,
                 std::string& error) {
  const FolderPackOptions& options = pack.options;
  uint64_t archiveSize = kEndRecordSize;
  size_t next = 0;
  for (const SourceEntry& source : sources) {
    ZipEntry entry;
    entry.name = source.name;
    entry.dosTime = source.dosTime;
    entry.dosDate = source.dosDate;
    entry.attributes = source.attributes;
    if (!source.folder) {
      Work& work = pack.files[next++];
      entry.crc32 = work.crc32;
      entry.uncompressedSize = (uint32_t)work.raw.size();
      entry.method = work.packed.empty() ? kMethodStored : kMethodDeflated;
      entry.data.swap(work.packed.empty() ? work.raw : work.packed);
      std::vector<uint8_t>().swap(work.raw);
      if (!options.password.empty()) {
        uint8_t random[kEncryptionHeaderSize - 1];
        if (!SystemRandom(random, sizeof random)) {
          error = "the system gives no random bytes for the encryption headers";
          return false;
        }
        EncryptEntry(options.password, entry.crc32, random, entry.data);
        entry.encrypted = true;
      }
    }
    archiveSize += ZipRecordsSize(entry);
    if (archiveSize > (uint64_t)INT32_MAX) {
      error = "the archive would be larger than 2 GiB, which the stub cannot read";
      return false;
    }
    entries.push_back(std::move(entry));
  }
  return true;
}

}  // namespace

bool MakeFolderArchive(const std::vector<std::string>& inputs, const FolderPackOptions& options,
                       std::vector<uint8_t>& zip, std::string& error) {
  std::vector<SourceEntry> sources;
  if (!ScanInputs(inputs, options.scan, sources, error)) return false;
  FolderPack pack(options, sources);
  const bool zopfli = options.best && ZopfliAvailable();
  if (zopfli) pack.total.totalBytes *= 2;
  if (!ReadFiles(pack, error)) return false;
  DeflateFiles(pack);
  if (zopfli) ZopfliFiles(pack);
  std::vector<ZipEntry> entries;
  if (!MakeEntries(sources, pack, entries, error)) return false;
  zip = WriteZip(entries);
  return true;
}
