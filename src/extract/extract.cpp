// The extraction driver: the loop over the entries of a package, in
// directory mode (the central directory of a single-volume package) or in
// sequential mode (local headers found by scanning a multi-volume package).
#include "extract/extract.h"

#include <string.h>

#include "crypt/crypt.h"
#include "extract/data_ranges.h"
#include "extract/entry_names.h"
#include "extract/entry_writer.h"
#include "extract/folders.h"
#include "output/output.h"
#include "input/input_stream.h"
#include "package/zip_format.h"
#include "platform/platform.h"
#include "frontend/prompts.h"
#include "frontend/services.h"

namespace {

const i32 kScanEntryCount = 1000000;    // sequential mode ends through the scan only
const int kMaxPasswordLength = kPasswordSize - 1;

const char kExtracting[] = " Extracting: ";
const char kCanceled[] = " Extraction Canceled";
const char kRetryBefore[] = "An error occurred extracting ";
const char kRetryAfter[] =
    " (this file might currently be in use).  Would you like to try copying the file again?";

// Where the name of every entry goes in run.destination, and how long the
// folder was before the run.
int folderLength;
int namePos;

void CutPath(int at) { run.destination[at] = 0; }

// Reads count bytes at an absolute offset of the open volume, whole or not
// at all: a header cut short by the end of the file is a failed read of the
// archive, which stops the run.
int ReadWhole(int64_t offset, void* buffer, int count) {
  if (offset >= 0 && offset <= INT32_MAX && ReadAt(run.archiveFile, (i32)offset, buffer, count) == count)
    return 1;
  run.abortFlag = 1;
  return 0;
}

// Reads the entry name into run.destination at namePos and turns it into
// the output path. A name that does not fit is read as far as it fits, for
// the messages, and *tooLong is set: it is never written under a cut name.
// *noName is set for an empty name or one holding a NUL byte, which would
// name the destination itself or another entry's file. *folderName is set
// when the name ends in a separator.
int ReadName(int64_t offset, int length, int* tooLong, int* noName, int* folderName) {
  int room = kPathSize - 1 - namePos;
  if (room < 0) room = 0;
  *tooLong = length > room;
  int kept = *tooLong ? room : length;
  if (kept && !ReadWhole(offset, run.destination + namePos, kept)) return 0;
  *noName = length == 0 || memchr(run.destination + namePos, 0, (size_t)kept) != 0;
  CutPath(namePos + kept);
  PlatformOemToAnsi(run.destination + namePos);
  for (char* p = run.destination; *p; p++)
    if (*p == '/') *p = '\\';
  int end = (int)strlen(run.destination);
  *folderName = end > namePos && run.destination[end - 1] == '\\';
  if (*folderName) CutPath(end - 1);
  return 1;
}

// Sends the progress value with a status text: "<before><output path><after>".
void ReportWithPath(i32 permille, const char* before) {
  char text[kPathSize + 40];
  strcpy(text, before);
  strcat(text, run.destination);
  ReportProgress(permille, text);
}

// The run stopped through the user: tell the window, restore the folder.
void ReportStopped() {
  ReportProgress(0, kCanceled);
  ReportDone(0);
  CutPath(folderLength);
}

// Makes the password open the entry, asking until a typed one does. 1 when
// it does; 0 when the user cancelled (run.abortFlag is then set).
int UnlockEntry(const u8* header, u32 check, int askFirst) {
  if (!askFirst && run.password[0] && CheckPassword(header, check)) return 1;
  for (;;) {
    char answer[kPromptTextSize];
    if (!PromptPassword(run.destination + namePos, answer)) return 0;
    answer[kPromptTextSize - 1] = 0;
    if (!answer[0]) continue;
    answer[kMaxPasswordLength] = 0;
    strcpy(run.password, answer);   // kept whether right or not
    if (CheckPassword(header, check)) return 1;
  }
}

// Whether an existing file of the output path may be replaced: 0 when the
// user declines (the entry is passed over). A file is there when it has
// attributes, readable or not.
int MayOverwrite() {
  if (!run.settings.confirmOverwrite) return 1;
  if (PlatformGetAttributes(run.destination) == kNoAttributes) return 1;
  int answer = ConfirmOverwrite();
  if (answer == kOverwriteNo) return 0;
  if (answer == kOverwriteYesToAll) run.settings.confirmOverwrite = 0;
  PlatformSetAttributes(run.destination, 0);
  PlatformDeleteFile(run.destination);
  return 1;
}

// The run ends: the claimed data spans go. The window hears that every
// entry was handled only when the package proved whole.
void EndRun() {
  ForgetClaimedData();
  CutPath(folderLength);
  if (!run.abortFlag) ReportDone(run.archiveDamaged == kDamageNone);
}

// The run stopped through the user, inside an entry.
void StopRun() {
  ForgetClaimedData();
  ReportStopped();
}

// The retry question for the output path.
int AskRetryForPath() {
  char text[kPathSize + sizeof kRetryBefore + sizeof kRetryAfter];
  strcpy(text, kRetryBefore);
  strcat(text, run.destination);
  strcat(text, kRetryAfter);
  return AskRetry(text);
}

}  // namespace

void ExtractAll() {
  char* path = run.destination;
  const int sequential = run.settings.multiVolume != 0;
  folderLength = (int)strlen(path);
  namePos = folderLength;
  if (namePos == 0 || path[namePos - 1] != '\\') {
    if (namePos < kPathSize - 1) path[namePos++] = '\\';
    path[namePos] = 0;
  }
  run.bytesWritten = 0;
  if (sequential) {
    run.entryCount = kScanEntryCount;
    run.listedEntries = -1;
  }
  int64_t centralPos = (u32)run.directoryOffset;
  int askPassword = 0;   // the stored password failed this entry's CRC-32

  i32 counter = 0;
  for (; counter < run.entryCount;) {
    // Window procedures run here; a confirmed Cancel sets run.abortFlag.
    PumpMessages();
    if (run.abortFlag) {
      StopRun();
      return;
    }

    // The headers and the name.
    u8 central[kCentralHeaderSize], local[kLocalHeaderSize];
    int tooLong, noName, folderName;
    i32 headerPos = 0, volume = 0;
    int64_t localPos;
    if (sequential) {
      FindNextLocalHeader();
      if (run.readPos == 0) break;
      headerPos = run.readPos;
      volume = run.volumeNumber;
      localPos = headerPos;
      if (!ReadWhole(localPos, local, kLocalHeaderSize) ||
          !ReadName(localPos + kLocalHeaderSize, ReadLe16(local + kLocalNameLength), &tooLong, &noName,
                    &folderName))
        break;
      if (run.archiveEnd != 0)
        ReportWithPath(PerMille((i32)((u32)run.bytesRead + (u32)run.readPos), run.archiveEnd), kExtracting);
    } else {
      if (!ReadWhole(centralPos, central, kCentralHeaderSize) ||
          !ReadName(centralPos + kCentralHeaderSize, ReadLe16(central + kCentralNameLength), &tooLong, &noName,
                    &folderName))
        break;
      ReportWithPath(PerMille(run.bytesWritten, run.totalSize), kExtracting);
      localPos = ReadLe32(central + kCentralLocalHeaderOffset);
      if (!ReadWhole(localPos, local, kLocalHeaderSize)) break;
    }
    int64_t dataStart = localPos + kLocalHeaderSize + ReadLe16(local + kLocalNameLength) +
                        ReadLe16(local + kLocalExtraLength);
    if (dataStart > kMaxEntrySize) {   // no file offset can hold it
      run.abortFlag = 1;
      break;
    }
    if (sequential) run.readPos = (i32)dataStart;

    // What the entry is, from the header of the mode.
    const u8* source = sequential ? local : central;
    u16 flags = ReadLe16(local + kLocalFlags);
    u16 method = ReadLe16(source + (sequential ? kLocalMethod : kCentralMethod));
    u16 dosTime = ReadLe16(source + (sequential ? kLocalTime : kCentralTime));
    u16 dosDate = ReadLe16(source + (sequential ? kLocalDate : kCentralDate));
    u32 crc = ReadLe32(source + (sequential ? kLocalCrc : kCentralCrc));
    u32 size = ReadLe32(source + (sequential ? kLocalCompressedSize : kCentralCompressedSize));
    u32 attributes = sequential ? (u32)(flags >> 8) : ReadLe32(central + kCentralExternalAttributes);
    // Some archivers (bsdtar) mark folders only by the trailing '/'. An
    // entry marked as a folder that holds data is a file all the same.
    int folderBit = sequential ? (flags & kFlagFolder) != 0 : (attributes & kFolderAttribute) != 0;
    int folder = folderName || (folderBit && size == 0);
    attributes &= ~kFolderAttribute;
    int encrypted = (flags & kFlagEncrypted) && !folder;
    // Format note: the encryption header's last byte checks the password
    // against the CRC-32's high byte, or against the DOS time's high byte
    // when the CRC-32 is written after the data (flags bit 3).
    u32 check = flags & kFlagDataDescriptor ? (u32)ReadLe16(local + kLocalTime) << 16
                                            : ReadLe32(local + kLocalCrc);
    // Directory mode: the entry's span of the package, header to data end.
    int64_t dataEnd = dataStart + (int64_t)size;
    u32 spanEnd = dataEnd > (int64_t)0xFFFFFFFFu ? 0xFFFFFFFFu : (u32)dataEnd;
    int claim = 0;

    int ask = 1, outcome = kEntryFailed;
    run.continuationSize = 0;
    run.remainingAtSwitch = 0;
    if (tooLong) {
      // Fails into the retry question below.
    } else if (noName || !IsSafeEntryName(path + namePos)) {
      ask = 0;   // would land outside the destination, or on a device
      outcome = kEntryUnsafeName;
    } else if (!sequential && OverlapsClaimedData((u32)localPos, spanEnd)) {
      outcome = kEntryOverlaps;
    } else if (!run.verifyOnly && SomethingInTheWay(path, namePos)) {
      outcome = kEntryInTheWay;
    } else if (folder) {
      claim = !sequential;
      if (!run.verifyOnly && !NamesTheDestination(path + namePos)) {
        CreateParentFolders(path);
        PlatformSetAttributes(path, 0);
        PlatformRemoveFolder(path);
        PlatformCreateFolder(path);
      }
      outcome = kEntryWritten;
    } else {
      claim = !sequential;
      u8 header[kEncryptionHeaderSize];
      if (encrypted) {
        if (!ReadWhole(dataStart, header, kEncryptionHeaderSize)) break;
        if (!UnlockEntry(header, check, askPassword)) {
          ForgetClaimedData();
          return;
        }
      }
      if (run.verifyOnly || MayOverwrite()) {
        run.sizeKnown = !(ReadLe32(local + kLocalCompressedSize) == 0 &&
                          ReadLe32(local + kLocalUncompressedSize) != 0);
        if (!run.verifyOnly && PlatformGetAttributes(path) != kNoAttributes) {
          PlatformSetAttributes(path, 0);   // nothing to clear or delete when nothing is there
          PlatformDeleteFile(path);
        }
        i32 skip = encrypted ? kEncryptionHeaderSize : 0;
        int ok = WriteEntry(path, (i32)dataStart + skip, method, ClampEntrySize(size) - skip, encrypted);
        if (run.abortFlag) break;
        // Data that decodes but is not the entry's (damage, or a wrong
        // password that passed the one-byte check) fails the entry too,
        // and its file goes: no file stays that looks whole and is not.
        if (ok && ~run.outputCrc != crc) {
          ok = 0;
          askPassword = encrypted;
          if (!run.verifyOnly) PlatformDeleteFile(path);
        }
        if (ok) {
          outcome = kEntryWritten;
          if (!run.verifyOnly) PlatformSetDosTime(path, dosDate, dosTime);
        }
      } else {
        ask = 0;   // the user declined to overwrite
        outcome = kEntryNotReplaced;
      }
    }

    if (sequential) {
      // The next scan starts behind the entry: in the continuation volume
      // when its data went on there. A continuation size smaller than what
      // was already read would move the scan backwards: a damaged package.
      if (run.remainingAtSwitch < 0) {
        run.abortFlag = 1;
        break;
      }
      int64_t next = (int64_t)run.readPos + (run.remainingAtSwitch ? (u32)run.remainingAtSwitch : size);
      if (encrypted && next >= kEncryptionHeaderSize) next -= kEncryptionHeaderSize;
      SetScanPosition(next);
    }

    int retry = 0;
    if (outcome == kEntryWritten) {
      askPassword = 0;
      // A folder's read-only attribute would lock out its own files (on
      // POSIX), and means nothing to Windows: folders never get it, and the
      // destination itself gets no attributes at all.
      if (folder) attributes &= ~kAttributeReadOnly;
      if (!run.verifyOnly && !NamesTheDestination(path + namePos)) PlatformSetAttributes(path, attributes);
    } else if (ask && !run.abortFlag) {
      int answer = AskRetryForPath();
      if (answer == kRetryCancel) {
        StopRun();
        run.abortFlag = 1;
        return;
      }
      // Scanning, the entry can be read again while its volume is open.
      retry = answer == kRetryYes && (!sequential || run.volumeNumber == volume);
      if (!retry) askPassword = 0;
      if (retry && sequential) run.readPos = headerPos;
    }
    if (run.abortFlag) break;   // a volume prompt behind the entry was cancelled
    if (!retry) {
      ReportEntry(outcome);
      if (claim && !ClaimData((u32)localPos, spanEnd)) {
        run.abortFlag = 1;   // memory exhausted: the spans can no longer be told apart
        break;
      }
      if (!sequential)
        centralPos += kCentralHeaderSize + ReadLe16(central + kCentralNameLength) +
                      ReadLe16(central + kCentralExtraLength) + ReadLe16(central + kCentralCommentLength);
      counter++;
    }
    CutPath(namePos);
  }

  // A scan that ends with fewer (or more) entries than the last volume's
  // end record lists, or without finding that record, lost entries: a
  // volume is cut short or damaged.
  if (sequential && !run.abortFlag && counter != run.listedEntries) run.archiveDamaged = kDamageVolumes;
  EndRun();
}
