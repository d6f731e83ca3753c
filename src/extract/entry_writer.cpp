// The entry writer: one output file, copied or inflated from the archive.
#include "extract/entry_writer.h"

#include "crypt/crypt.h"
#include "crypt/winzip_aes.h"
#include "extract/folders.h"
#include "frontend/services.h"
#include "output/output.h"
#include "inflate/inflate.h"
#include "input/archive_reads.h"
#include "input/input_stream.h"
#include "platform/platform.h"

namespace {

const i32 kUnknownSizeLimit = 1000000000;  // the bound of an entry whose size is not given
const u32 kLargestDeflateRatio = 1032;     // 258 bytes from a match of two one-bit codes
const u32 kWrapBound = 4161790;            // 4 GiB / kLargestDeflateRatio, rounded down

// Whether the declared size bounds the output. Format note: without ZIP64
// the sizes of an entry past 4 GiB are stored wrapped to 32 bits; DEFLATE
// makes at most 1,032 bytes of a byte, so only data of at least
// (size + 4 GiB) / 1,032 bytes (size / 1,032 + kWrapBound) can stand for
// more than the size says. Stored data is its own
// size, which the compressed size gives.
int SizeBoundsOutput(const EntryFile& file, i64 limit) {
  if (!run.sizeKnown) return 0;
  return file.method == 0 || (u64)limit < file.size / kLargestDeflateRatio + kWrapBound;
}

// A stored entry is copied in runs of this size: one read and one write
// each, where pieces of the input buffer would cost a call each way per
// 5,000 bytes. Twice the POSIX layer's read-ahead buffer, so that its reads
// go straight into the run rather than through a buffer and a copy.
const i32 kStoredRun = 131072;
u8 storedRun[kStoredRun];

// Copies a stored entry of limit bytes in runs of kStoredRun, decrypting
// them in place, and reports each run written to the front end in steps of
// the input buffer's size (the steps its progress and pumping have always
// had); a step that stops the run ends the copy. 1 when all of it was
// copied and written.
// Format note: when a read opens a continuation volume, that volume's
// continuation size is the entry's whole data length; the count is then
// what that size leaves after the bytes of the earlier volumes, and bytes
// the run read past it belong to the next entry and stay out of the file.
// A read never spans two volumes: it ends short at a volume's end.
int CopyStored(i64 limit, i32 encrypted) {
  i64 copied = 0;
  i64 remaining = limit;
  while (remaining > 0) {
    i32 piece = remaining < kStoredRun ? (i32)remaining : kStoredRun;
    i32 n = ReadArchive(storedRun, piece);
    if (n <= 0) {
      run.abortFlag = 1;
      return 0;
    }
    if (run.continuationSize != 0) {
      run.remainingAtSwitch = (i64)run.continuationSize - copied;
      remaining = run.remainingAtSwitch;
      run.continuationSize = 0;
      if (n > remaining) n = remaining > 0 ? (i32)remaining : 0;
    }
    if (!TakeOutput(n)) return 0;
    if (encrypted) DecryptEntryBuffer(encrypted, storedRun, n);
    AddToOutputCrc(storedRun, n);
    if (!run.verifyOnly && n > 0 && PlatformWrite(run.outputFile, storedRun, n) != n) {
      run.systemError = PlatformLastError();
      run.outputFailed = kEntryNotWritten;
      return 0;
    }
    for (i32 at = 0; at < n; at += kInputBufferSize) {
      ReportStoredPiece(n - at < kInputBufferSize ? n - at : kInputBufferSize);
      if (run.abortFlag) return 0;   // stopped there: nothing more is read or written
    }
    copied += n;
    remaining -= n;
  }
  return 1;
}

// Whether the decoded AES entry's code, which follows its data, matches the
// data read: the stored copy has read the archive up to the code, the
// inflater's stream holds it past its bound.
int Authentic(const EntryFile& file) {
  u8 code[kAesCodeSize];
  int had = file.method == 0 ? ReadArchive(code, kAesCodeSize) == kAesCodeSize : ReadEntryTail(code, kAesCodeSize);
  return had && !run.abortFlag && AesCodeMatches(code);
}

}  // namespace

int WriteEntry(const char* path, const EntryFile& file) {
  run.outputFile = kInvalidHandle;
  run.outputFailed = 0;
  if (!run.verifyOnly) {
    CreateParentFolders(path, file.folderAttributes);
    run.outputFile = PlatformCreate(path);
    if (run.outputFile == kInvalidHandle) {
      run.systemError = PlatformLastError();
      run.outputFailed = kEntryNotCreated;
      return kFileFailed;
    }
  }
  run.outputCrc = 0xFFFFFFFFu;
  // A data position the volume cannot be set to is a failed read.
  if (PlatformSeek(run.archiveFile, file.dataPosition, kSeekBegin) != file.dataPosition) run.abortFlag = 1;
  i64 limit = run.sizeKnown ? file.compressedSize : kUnknownSizeLimit;
  BeginEntryInput(limit, file.encrypted);
  BoundOutput(SizeBoundsOutput(file, limit), file.size);

  int ok = 0;
  if (file.method == 0)
    ok = CopyStored(limit, file.encrypted);
  else if (!run.abortFlag)
    ok = Inflate() && !run.outputFailed;
  ok = ok && !run.abortFlag;
  int result = !ok ? kFileFailed : ~run.outputCrc == file.crc || file.aesVersion == 2 ? kFileWhole : kFileNotItsData;
  if (result == kFileWhole && file.encrypted == kCipherAes && !Authentic(file))
    result = run.abortFlag ? kFileFailed : kFileNotItsData;
  if (run.outputFile != kInvalidHandle) {
    if (result == kFileWhole) {
      run.outputIdentified = PlatformFileIdentity(run.outputFile, &run.outputIdentity);
      PlatformFinishFile(run.outputFile, path, file.dosDate, file.dosTime, file.attributes);
    } else {
      // A file cut short (a full disk, a stop, damaged data) or holding
      // what is not the entry's data goes: no file stays that looks whole
      // and is not.
      PlatformClose(run.outputFile);
      PlatformDeleteFile(path);
    }
  }
  run.outputFile = kInvalidHandle;
  BoundOutput(0, 0);   // what is written outside an entry has no bound
  return result;
}
