// ksfx pack of files and folders: reads and compresses each file on a pool
// of threads, then writes the archive on this one, in name order.
#include "folder_pack.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>

#include "crypt/winzip_aes.h"
#include "deflater.h"
#include "os.h"
#include "package/zip_format.h"
#include "workers.h"
#include "zlib_deflater.h"
#include "zip_cipher.h"
#include "zip_writer.h"
#include "zopfli_parts.h"

namespace {

// A file larger than this is read and deflated in pieces of this size, on
// as many threads as there are pieces, and its stream joined from theirs:
// no thread holds more than a piece, and the largest file no longer sets
// the wall time. Smaller files are read and deflated whole.
const size_t kPieceSize = 2u << 20;
// The bytes before a piece that zlib's matches (and Zopfli's) may reach into.
const size_t kWindowSize = 32768;
// The head of a pieced file on which both libraries are tried, to choose
// the one that deflates all of it.
const size_t kSampleSize = 256u << 10;
// The most of a probe that both libraries deflate: a probe up to this size
// is packed by both, a larger one tried on its head.
const size_t kSmallFile = 64u << 10;
// The files' bytes one round reads for each thread: the round's results
// are held until it is written, so this bounds the memory whatever the
// files' sizes; enough pieces a thread that few wait at a round's end.
const uint64_t kRoundBytesPerThread = 16u << 20;

// Of each kind of file read whole (by its name's extension) the first this
// many, in name order, are the kind's probes, deflated by both libraries;
// the one whose streams of them came out shorter in all deflates the
// others of the kind alone.
const size_t kProbeFiles = 8;

// Data the deflater shrinks to less than a part in this many is zlib's
// (see Choose).
const uint64_t kRepetitive = 5;

// Where zlib's stream of a pieced file's sample is the shorter (structured
// text: CSV, JSON, XML), libdeflate still deflates it, faster than zlib, if
// every so many pieces one is at this level (near-optimal parsing), whose
// gain on the sample is at least twice zlib's lead over the rest.
const int kStrongLevel = 10;


// One piece of a pieced file, as its task left it.
struct Piece {
  BitRun run;                  // its blocks (at level 0 the bytes themselves)
  uint32_t crc32 = 0;          // of its bytes
  uint32_t windowCrc = 0;      // of the window read in front of it
  uint32_t tailCrc = 0;        // of its last kWindowSize bytes (or all, if fewer)
};

// One file's way through the packer.
struct Work {
  const SourceEntry* source = nullptr;
  std::vector<uint8_t> raw;         // the file's bytes, kept only when it is stored
  std::vector<uint8_t> packed;      // its deflated stream; empty: stored
  uint32_t crc32 = 0;
  std::string error;                // why it could not be read
  bool outOfMemory = false;         // memory ran out in its task (error may be empty then)
  std::vector<Piece> pieces;        // a pieced file's pieces, until joined
  bool zlibPieces = false;          // its pieces are zlib's (the sample said so)
  uint64_t strongEvery = 0;         // else every this many-th piece, from the first, is at kStrongLevel
  // Which libraries deflate a whole file: both (a probe of its kind), or
  // the one its kind's probes chose.
  bool byDeflater = true, byZlib = false;
  uint64_t deflaterSize = 0, zlibSize = 0;   // a probe's streams (the file's size where one did not shrink it)
  uint64_t strongSize = 0;          // a pieced file's sample at kStrongLevel, where zlib's was the shorter
  std::atomic<size_t> piecesLeft{0};
  bool probed = false;              // packed whole already, as a small probe of its kind

  bool Pieced() const { return source->size > kPieceSize; }
  size_t PieceCount() const { return (size_t)((source->size + kPieceSize - 1) / kPieceSize); }
};

const char kChanged[] = "it changed while it was packed (its size or modification time is not what it was)";

// count bytes of the file at offset into bytes, with the system's reason
// when it cannot be read, and refused when its stamp changed meanwhile; at
// the file's end (last) nothing may follow them. ReadSource is the whole
// file's range.
bool ReadRange(const SourceEntry& source, uint64_t offset, size_t count, bool last, std::vector<uint8_t>& bytes,
               std::string& error) {
  const std::string shown = "cannot read " + source.path.u8string() + ": ";
  RangeRead read;
  std::string reason;
  if (!ReadFileRange(source.path, offset, count, last, bytes, read, reason)) {
    error = shown + reason;
  } else if (!(read.stamp == source.stamp)) {
    error = shown + kChanged;
  } else if (read.more) {
    error = shown + "it holds more than its size of " + std::to_string(source.size) +
            " bytes (a file the system makes as it is read, such as those of /proc, cannot be packed)";
  } else if (read.got < count) {
    error = shown + "it ended before its size";
  } else {
    return true;
  }
  return false;
}

// run put behind the bits of out (bits of them used), as the stream goes
// on at the bit where the one before it ends.
void AppendBits(std::vector<uint8_t>& out, size_t& bits, const BitRun& run) {
  unsigned shift = bits % 8;
  out.resize((bits + 7) / 8);
  if (shift == 0) {
    out.insert(out.end(), run.bytes.begin(), run.bytes.end());
  } else {
    for (uint8_t byte : run.bytes) {
      out.back() = (uint8_t)(out.back() | byte << shift);
      out.push_back((uint8_t)(byte >> (8 - shift)));
    }
  }
  bits += run.bits;
  out.resize((bits + 7) / 8);
}

// runs joined into one stream: each begins at the bit where the one before
// it ends.
std::vector<uint8_t> JoinBitRuns(const std::vector<const BitRun*>& runs) {
  std::vector<uint8_t> out;
  size_t bits = 0;
  for (const BitRun* run : runs) AppendBits(out, bits, *run);
  return out;
}

// Zopfli's blocks of data[start..end) in parts of kZopfliPartSize, joined;
// the last of them final when final.
BitRun ZopfliRun(const uint8_t* data, size_t start, size_t end, bool final) {
  std::vector<BitRun> parts;
  for (size_t at = start; at < end; at += kZopfliPartSize) {
    size_t stop = std::min(end, at + kZopfliPartSize);
    parts.push_back(ZopfliPart(data, at, stop, final && stop == end));
  }
  std::vector<const BitRun*> runs;
  for (const BitRun& part : parts) runs.push_back(&part);
  BitRun joined;
  joined.bytes = JoinBitRuns(runs);
  for (const BitRun& part : parts) joined.bits += part.bits;
  return joined;
}

// One pack of files: their work, the threads and the progress they report.
struct FolderPack {
  const FolderPackOptions& options;
  std::vector<Work> files;          // the sources that are files, in name order
  unsigned threads;
  int level;
  bool secondOpinion;               // zlib's stream is tried beside the deflater's
  bool zopfli;                      // --best with Zopfli: every byte is deflated twice
  PackProgress total;
  std::atomic<size_t> filesDone{0};
  std::atomic<uint64_t> bytesDone{0};

  FolderPack(const FolderPackOptions& given, const std::vector<SourceEntry>& sources)
      : options(given),
        files(CountFiles(sources)),
        threads(given.jobs ? given.jobs : ProcessorCount()),
        level(given.best ? kHighestLevel : given.level),
        secondOpinion(level >= 1 && level <= 9 && !DeflaterIsZlib()),
        zopfli(given.best && ZopfliAvailable()) {
    size_t next = 0;
    for (const SourceEntry& source : sources) {
      if (source.folder) continue;
      files[next++].source = &source;
      total.totalBytes += source.size;
    }
    total.totalFiles = files.size();
    if (zopfli) total.totalBytes *= 2;
  }

  static size_t CountFiles(const std::vector<SourceEntry>& sources) {
    return (size_t)std::count_if(sources.begin(), sources.end(), [](const SourceEntry& s) { return !s.folder; });
  }

  void Report() {
    if (!options.progress) return;
    PackProgress now = total;
    now.files = filesDone;
    now.bytes = bytesDone;
    options.progress(now);
  }

  // Runs job(0..count-1) on the threads. A task that runs out of memory
  // (or fails otherwise) leaves its reason with the file it worked on.
  void Run(size_t count, const std::function<Work&(size_t)>& workOf, const std::function<void(size_t)>& job) {
    RunWorkers(
        threads, count,
        [&](size_t i) {
          // Nothing may leave a thread (it would end the program), and the
          // reason's text may find no memory either: then the flag says it.
          try {
            try {
              job(i);
            } catch (const std::bad_alloc&) {
              workOf(i).outOfMemory = true;
              workOf(i).error = "not enough memory to pack " + workOf(i).source->path.u8string();
            } catch (const std::exception& e) {
              workOf(i).error = "cannot pack " + workOf(i).source->path.u8string() + ": " + e.what();
            }
          } catch (...) {
            workOf(i).outOfMemory = true;
          }
        },
        [this] { Report(); });
  }
};

// What a thread reads and deflates into, kept from file to file: fresh
// buffers for every file cost more in page faults than its CRC. Each is
// at most a piece and its window.
struct Scratch {
  std::vector<uint8_t> bytes, stream, second;
};

Scratch& ThreadScratch() {
  thread_local Scratch scratch;
  return scratch;
}

// A file read whole and deflated: by the deflater, by zlib (whose longer
// match search wins on some structured text), or by both, the shorter
// stream kept; with --best, Zopfli's too. The bytes stay only when the
// file is stored.
void PackWhole(FolderPack& pack, Work& work) {
  Scratch& scratch = ThreadScratch();
  const std::vector<uint8_t>& bytes = scratch.bytes;
  std::vector<uint8_t>& packed = scratch.stream;
  if (!ReadRange(*work.source, 0, (size_t)work.source->size, true, scratch.bytes, work.error)) return;
  work.crc32 = DeflaterCrc32(bytes.data(), bytes.size());
  const uint64_t size = work.source->size;
  packed.clear();
  if (pack.level > 0) {
    if (work.byDeflater) DeflateBuffer(bytes.data(), bytes.size(), pack.level, packed);
    work.deflaterSize = packed.empty() ? size : packed.size();
    if (work.byZlib) {
      std::vector<uint8_t>& second = scratch.second;
      ZlibDeflate(bytes.data(), bytes.size(), pack.level, second);
      work.zlibSize = second.empty() ? size : second.size();
      if (!second.empty() && (packed.empty() || second.size() < packed.size())) packed.swap(second);
    }
  }
  pack.bytesDone += size;
  // Zopfli only where deflating shrank the file: one that did not is
  // incompressible, stored, and Zopfli would change nothing.
  if (pack.zopfli && !packed.empty()) {
    BitRun run = ZopfliRun(bytes.data(), 0, bytes.size(), true);
    if (run.bytes.size() < packed.size()) packed.swap(run.bytes);
  }
  if (pack.zopfli) pack.bytesDone += size;
  if (packed.empty()) work.raw.assign(bytes.begin(), bytes.end());
  else work.packed.assign(packed.begin(), packed.end());
  pack.filesDone++;
}

// The streams of the file's first length bytes by both libraries, into
// the work's sizes (those of a probe or a pieced file's sample); for a
// pieced file where zlib's is the shorter, the deflater's at kStrongLevel too.
void SampleHead(FolderPack& pack, Work& work, size_t length) {
  Scratch& scratch = ThreadScratch();
  std::vector<uint8_t>& head = scratch.bytes;
  std::vector<uint8_t>& stream = scratch.stream;
  if (!ReadRange(*work.source, 0, length, false, head, work.error)) return;
  DeflateBuffer(head.data(), head.size(), pack.level, stream);
  work.deflaterSize = stream.empty() ? length : stream.size();
  ZlibDeflate(head.data(), head.size(), pack.level, stream);
  work.zlibSize = stream.empty() ? length : stream.size();
  if (work.Pieced() && work.zlibSize < work.deflaterSize && pack.level < kStrongLevel) {
    DeflateBuffer(head.data(), head.size(), kStrongLevel, stream);
    work.strongSize = stream.empty() ? length : stream.size();
  }
}

// Whether zlib deflates the rest, by the sizes of the probes or the sample
// (of sampled bytes): where zlib's stream is the shorter, and on data of
// long repeats (logs, tables of numbers), which the deflater shrinks to
// under 1/kRepetitive: there libdeflate's levels 8 and 9 search their long
// chains at a few MB/s, zlib's stops at the first long match.
void Choose(Work& work, uint64_t deflaterSize, uint64_t zlibSize, uint64_t sampled) {
  work.zlibPieces = work.byZlib = zlibSize < deflaterSize || deflaterSize * kRepetitive < sampled;
  work.byDeflater = !work.byZlib;
}

// A pieced file's library, by its sample: zlib's pieces where the sample
// says so, unless, against zlib's lead there, kStrongLevel gains so much
// that one piece in two or more at it makes up the lead twice over.
void ChoosePieces(Work& work) {
  Choose(work, work.deflaterSize, work.zlibSize, kSampleSize);
  if (!work.zlibPieces || work.deflaterSize * kRepetitive < kSampleSize || work.strongSize >= work.deflaterSize)
    return;
  const uint64_t every = (work.deflaterSize - work.strongSize) / (2 * (work.deflaterSize - work.zlibSize));
  if (every < 2) return;
  work.zlibPieces = work.byZlib = false;
  work.byDeflater = true;
  work.strongEvery = every;
}

// Piece index of a pieced file, read with the window in front of it and
// deflated: by the library its sample chose, and with --best by Zopfli
// too, the shorter kept.
void PackPiece(FolderPack& pack, Work& work, size_t index) {
  const uint64_t size = work.source->size;
  const uint64_t start = (uint64_t)index * kPieceSize;
  const size_t length = (size_t)std::min<uint64_t>(kPieceSize, size - start);
  const size_t window = (size_t)std::min<uint64_t>(start, kWindowSize);
  const bool final = start + length == size;
  Scratch& scratch = ThreadScratch();
  std::vector<uint8_t>& bytes = scratch.bytes;
  if (!ReadRange(*work.source, start - window, window + length, final, bytes, work.error)) return;
  Piece& piece = work.pieces[index];
  piece.crc32 = DeflaterCrc32(bytes.data() + window, length);
  piece.windowCrc = DeflaterCrc32(bytes.data(), window);
  size_t tail = std::min(length, kWindowSize);
  piece.tailCrc = DeflaterCrc32(bytes.data() + window + length - tail, tail);
  if (pack.level == 0) {
    piece.run.bytes.assign(bytes.begin() + (long)window, bytes.end());
  } else {
    if (work.zlibPieces) ZlibDeflatePiece(bytes.data(), window, window + length, final, pack.level, scratch.stream);
    else DeflatePiece(bytes.data(), window, window + length, final,
                      work.strongEvery && index % work.strongEvery == 0 ? kStrongLevel : pack.level, scratch.stream);
    piece.run.bytes.assign(scratch.stream.begin(), scratch.stream.end());
  }
  piece.run.bits = piece.run.bytes.size() * 8;
  pack.bytesDone += length;
  if (pack.zopfli) {
    BitRun run = ZopfliRun(bytes.data(), window, window + length, final);
    if (run.bits < piece.run.bits) piece.run = std::move(run);
    pack.bytesDone += length;
  }
  piece.run.bytes.shrink_to_fit();   // the stream, not the room it was made in
  if (--work.piecesLeft == 0) pack.filesDone++;
}

// The kind of a file, for the choice of its library: its name's extension.
std::string KindOf(const std::string& name) {
  size_t slash = name.rfind('/');
  size_t dot = name.rfind('.');
  bool has = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return has ? FoldCase(name.substr(dot + 1)) : std::string();
}

// Where both libraries are at hand, which of them deflates each file.
// A pieced file goes by its head (kSampleSize), deflated by both. A file
// read whole goes by its kind's probes, the first kProbeFiles of the kind:
// a small probe is packed here by both, the shorter stream kept; a larger
// one, read whole later by the kind's choice, is probed on its first
// kSmallFile bytes. Both libraries thus see at most that much of each probe,
// not a share of every file.
void ChooseLibraries(FolderPack& pack) {
  std::map<std::string, std::vector<Work*>> kinds;
  std::vector<Work*> tasks;
  for (Work& work : pack.files) {
    if (work.Pieced()) {
      tasks.push_back(&work);
      continue;
    }
    std::vector<Work*>& kind = kinds[KindOf(work.source->name)];
    kind.push_back(&work);
    if (kind.size() > kProbeFiles) continue;
    work.probed = work.source->size <= kSmallFile;
    work.byZlib = work.probed;
    tasks.push_back(&work);
  }
  pack.Run(tasks.size(), [&](size_t i) -> Work& { return *tasks[i]; },
           [&](size_t i) {
             Work& work = *tasks[i];
             if (work.probed) PackWhole(pack, work);
             else SampleHead(pack, work, work.Pieced() ? kSampleSize : kSmallFile);
           });
  for (Work& work : pack.files)
    if (work.Pieced()) ChoosePieces(work);
  for (auto& kind : kinds) {
    uint64_t deflater = 0, zlib = 0, sampled = 0;
    for (size_t i = 0; i < kind.second.size() && i < kProbeFiles; i++) {
      deflater += kind.second[i]->deflaterSize;
      zlib += kind.second[i]->zlibSize;
      sampled += std::min<uint64_t>(kind.second[i]->source->size, kSmallFile);
    }
    for (Work* work : kind.second)
      if (!work->probed) Choose(*work, deflater, zlib, sampled);
  }
}

// The entry of source, but for its data.
ZipEntry EntryOf(const SourceEntry& source) {
  ZipEntry entry;
  entry.name = source.name;
  entry.dosTime = source.dosTime;
  entry.dosDate = source.dosDate;
  entry.attributes = source.attributes;
  entry.uncompressedSize = source.size;
  return entry;
}

// With a password, entry marked for the options' cipher and random filled
// with the bytes its header or salt begins with. False, with the reason,
// when the system gives no random bytes.
bool ChooseCipher(const FolderPackOptions& options, ZipEntry& entry, uint8_t (&random)[kAesMaxSaltSize],
                  std::string& error) {
  if (options.password.empty()) return true;
  static_assert(kEncryptionHeaderSize - 1 <= kAesMaxSaltSize, "either fits");
  if (!SystemRandom(random, sizeof random)) {
    error = "the system gives no random bytes for the encryption";
    return false;
  }
  if (options.encryption == Encryption::kZipCrypto) entry.encrypted = true;
  else entry.aesStrength = options.encryption == Encryption::kAes256 ? 3 : 1;
  return true;
}

// A file read whole goes into the archive from its work, which then lets
// its bytes go.
bool WriteWhole(FolderPack& pack, Work& work, ZipFileWriter& writer, std::string& error) {
  ZipEntry entry = EntryOf(*work.source);
  entry.crc32 = work.crc32;
  entry.method = work.packed.empty() ? kMethodStored : kMethodDeflated;
  entry.data.swap(work.packed.empty() ? work.raw : work.packed);
  std::vector<uint8_t>().swap(work.raw);
  std::vector<uint8_t>().swap(work.packed);
  uint8_t random[kAesMaxSaltSize];
  if (!ChooseCipher(pack.options, entry, random, error)) return false;
  if (entry.encrypted) EncryptEntry(pack.options.password, entry.crc32, random, entry.data);
  if (entry.aesStrength) EncryptAesEntry(pack.options.password, entry.aesStrength, random, entry.data);
  return writer.Add(entry);
}

// A pieced file on its way into the archive, a piece at a time.
struct Stream {
  ZipEntry entry;
  uint8_t random[kAesMaxSaltSize];   // its cipher's header or salt begins with these
  std::vector<uint8_t> partial;      // the stream's last byte while bits of it are still to come
  size_t bits = 0;                   // of partial used (0 to 7)
  uint64_t written = 0;              // bytes of the stream written
  uint64_t framing = 0;              // bytes the cipher puts in front and behind
};

// The file's whole CRC-32, read before its data is packed: the traditional
// cipher's header, which comes first, checks the password by it.
bool ReadCrc(const Work& work, uint32_t& crc, std::string& error) {
  const uint64_t size = work.source->size;
  std::vector<uint8_t> bytes;
  for (uint64_t at = 0; at < size; at += kPieceSize) {
    const size_t length = (size_t)std::min<uint64_t>(kPieceSize, size - at);
    if (!ReadRange(*work.source, at, length, at + length == size, bytes, error)) return false;
    const uint32_t piece = DeflaterCrc32(bytes.data(), length);
    crc = at == 0 ? piece : CombineCrc(crc, piece, length);
  }
  return true;
}

// bytes of the entry's data, encrypted when it is.
bool WriteData(Stream& stream, ZipFileWriter& writer, uint8_t* bytes, size_t count) {
  if (stream.entry.encrypted || stream.entry.aesStrength) EncryptEntryBytes(stream.entry.aesStrength, bytes, count);
  return writer.Append(bytes, count);
}

// What the cipher puts in front of the data, at its start.
bool WriteCipherHead(FolderPack& pack, Stream& stream, ZipFileWriter& writer) {
  if (!stream.entry.encrypted && !stream.entry.aesStrength) return true;
  std::vector<uint8_t> head =
      StartEntryCipher(pack.options.password, stream.entry.aesStrength, stream.entry.crc32, stream.random);
  stream.framing = head.size() + (stream.entry.aesStrength ? (uint64_t)kAesCodeSize : 0);
  return writer.Append(head.data(), head.size());
}

// The local header of a pieced file, and what its cipher puts in front of
// the data. The header has the ZIP64 field of both sizes where the entry
// may reach 4 GiB: it is written before its sizes are known.
bool BeginStream(FolderPack& pack, Work& work, ZipFileWriter& writer, Stream& stream, std::string& error) {
  stream = Stream();
  stream.entry = EntryOf(*work.source);
  stream.entry.method = pack.level == 0 ? kMethodStored : kMethodDeflated;
  if (!ChooseCipher(pack.options, stream.entry, stream.random, error)) return false;
  if (stream.entry.encrypted && !ReadCrc(work, stream.entry.crc32, error)) return false;
  const uint64_t framing = stream.entry.encrypted     ? (uint64_t)kEncryptionHeaderSize
                           : stream.entry.aesStrength ? (uint64_t)(AesSaltLength(stream.entry.aesStrength) +
                                                                   kAesVerifierSize + kAesCodeSize)
                                                      : 0;
  return writer.Begin(stream.entry, work.source->size + framing >= kZip64Marker32) &&
         WriteCipherHead(pack, stream, writer);
}

// Piece index of a pieced file behind the stream so far, its CRC-32 joined
// to the file's. Each piece's window must be the bytes the piece before it
// ended with: a file that changed between two reads is refused.
bool AppendPiece(Work& work, size_t index, ZipFileWriter& writer, Stream& stream, std::string& error) {
  Piece& piece = work.pieces[index];
  size_t length = (size_t)std::min<uint64_t>(kPieceSize, work.source->size - (uint64_t)index * kPieceSize);
  if (index > 0 && piece.windowCrc != work.pieces[index - 1].tailCrc) {
    error = "cannot read " + work.source->path.u8string() + ": " + kChanged;
    return false;
  }
  work.crc32 = index == 0 ? piece.crc32 : CombineCrc(work.crc32, piece.crc32, length);
  AppendBits(stream.partial, stream.bits, piece.run);
  std::vector<uint8_t>().swap(piece.run.bytes);
  const size_t whole = stream.bits / 8;
  if (!WriteData(stream, writer, stream.partial.data(), whole)) return false;
  stream.written += whole;
  stream.partial.erase(stream.partial.begin(), stream.partial.begin() + (long)whole);
  stream.bits %= 8;
  return true;
}

// The file written anew as stored, read again piece by piece: its stream
// was no shorter than the file.
bool RewriteStored(FolderPack& pack, Work& work, ZipFileWriter& writer, Stream& stream, std::string& error) {
  stream.entry.method = kMethodStored;
  if (!writer.Restart() || !WriteCipherHead(pack, stream, writer)) return false;
  const uint64_t size = work.source->size;
  std::vector<uint8_t> bytes;
  uint32_t crc = 0;
  for (uint64_t at = 0; at < size; at += kPieceSize) {
    const size_t length = (size_t)std::min<uint64_t>(kPieceSize, size - at);
    if (!ReadRange(*work.source, at, length, at + length == size, bytes, error)) return false;
    const uint32_t piece = DeflaterCrc32(bytes.data(), length);
    crc = at == 0 ? piece : CombineCrc(crc, piece, length);
    if (!WriteData(stream, writer, bytes.data(), length)) return false;
  }
  stream.written = size;
  if (crc != work.crc32) {
    error = "cannot read " + work.source->path.u8string() + ": " + kChanged;
    return false;
  }
  return true;
}

// The end of a pieced file's entry: the stream's last bits; stored where
// the stream is no shorter than the file; the cipher's code; the local
// header with the entry's final fields.
bool FinishStream(FolderPack& pack, Work& work, ZipFileWriter& writer, Stream& stream, std::string& error) {
  if (stream.bits) {
    if (!WriteData(stream, writer, stream.partial.data(), 1)) return false;
    stream.written++;
  }
  if (pack.level > 0 && stream.written >= work.source->size &&
      !RewriteStored(pack, work, writer, stream, error))
    return false;
  if (stream.entry.encrypted && stream.entry.crc32 != work.crc32) {
    error = "cannot read " + work.source->path.u8string() + ": " + kChanged;
    return false;
  }
  std::vector<uint8_t> tail = FinishEntryCipher(stream.entry.aesStrength);
  if (stream.entry.aesStrength && !writer.Append(tail.data(), tail.size())) return false;
  stream.entry.crc32 = work.crc32;
  stream.entry.compressedSize = stream.written + stream.framing;
  std::vector<Piece>().swap(work.pieces);
  return writer.End(stream.entry);
}

// One step of the archive in its order: a folder's entry (no work), a file
// read whole, or a piece of a pieced file.
struct Step {
  const SourceEntry* source;
  Work* work;
  size_t piece;
};

// Writes step into the archive, its task done. False with the reason (a
// file's, or empty when the writer failed).
bool Commit(FolderPack& pack, const Step& step, ZipFileWriter& writer, Stream& stream, std::string& error) {
  if (!step.work) {
    ZipEntry entry = EntryOf(*step.source);
    return writer.Add(entry);
  }
  Work& work = *step.work;
  if (work.outOfMemory && work.error.empty()) work.error = "not enough memory to pack " + work.source->path.u8string();
  if (!work.error.empty()) {
    error = work.error;
    return false;
  }
  if (!work.Pieced()) return WriteWhole(pack, work, writer, error);
  if (step.piece == 0 && !BeginStream(pack, work, writer, stream, error)) return false;
  if (!AppendPiece(work, step.piece, writer, stream, error)) return false;
  return step.piece + 1 < work.PieceCount() || FinishStream(pack, work, writer, stream, error);
}

// Reads, checksums, deflates and writes every file: in rounds of about
// kRoundBytesPerThread a thread, each round's files (whole up to a piece,
// larger ones piece by piece) packed on the threads, the largest first so
// that no thread is left with a large one at the end, then written in name
// order. Memory is bounded by a round, whatever the files' sizes. False
// with the reason (empty when the writer failed) of the first file in name
// order that cannot be read or packed.
bool PackFiles(FolderPack& pack, const std::vector<SourceEntry>& sources, ZipFileWriter& writer,
               std::string& error) {
  for (Work& work : pack.files)
    if (work.Pieced()) {
      work.pieces.resize(work.PieceCount());
      work.piecesLeft = work.pieces.size();
    }
  if (pack.secondOpinion) ChooseLibraries(pack);
  std::vector<Step> steps;
  size_t next = 0;
  for (const SourceEntry& source : sources) {
    Work* work = source.folder ? nullptr : &pack.files[next++];
    for (size_t p = 0; p < (work && work->Pieced() ? work->PieceCount() : 1); p++) steps.push_back({&source, work, p});
  }
  const uint64_t roundBytes = kRoundBytesPerThread * pack.threads;
  Stream stream;
  for (size_t first = 0, end; first < steps.size(); first = end) {
    std::vector<const Step*> tasks;
    uint64_t bytes = 0;
    for (end = first; end < steps.size() && (end == first || bytes < roundBytes); end++) {
      const Step& step = steps[end];
      if (!step.work || step.work->probed) continue;
      bytes += step.work->Pieced() ? kPieceSize : step.work->source->size;
      tasks.push_back(&step);
    }
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const Step* a, const Step* b) { return a->source->size > b->source->size; });
    pack.Run(tasks.size(), [&](size_t i) -> Work& { return *tasks[i]->work; },
             [&](size_t i) {
               Work& work = *tasks[i]->work;
               if (!work.error.empty() || work.outOfMemory) return;   // a file already refused
               if (work.Pieced()) PackPiece(pack, work, tasks[i]->piece);
               else PackWhole(pack, work);
             });
    for (size_t i = first; i < end; i++) {
      try {
        if (!Commit(pack, steps[i], writer, stream, error)) return false;
      } catch (const std::bad_alloc&) {
        error = "not enough memory to pack " + steps[i].source->path.u8string();
        return false;
      }
    }
  }
  return true;
}

}  // namespace

bool ReadSource(const SourceEntry& source, std::vector<uint8_t>& bytes, std::string& error) {
  return ReadRange(source, 0, (size_t)source.size, true, bytes, error);
}

bool MakeFolderArchive(const std::vector<std::string>& inputs, const FolderPackOptions& options,
                       const std::string& path, const std::string& shown, std::string& error) {
  std::vector<SourceEntry> sources;
  if (!ScanInputs(inputs, options.scan, sources, error)) return false;
  FolderPack pack(options, sources);
  ZipFileWriter writer;
  writer.Open(path, shown);
  bool made = PackFiles(pack, sources, writer, error);
  if (error.empty()) made = writer.Close(error) && made;
  if (!made) std::remove(path.c_str());
  return made;
}
