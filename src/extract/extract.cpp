// The extraction driver: the loop over the entries of a package, in
// directory mode (the central directory of a single-volume package) or in
// sequential mode (local headers found by scanning a multi-volume package).
#include "extract/extract.h"

#include <string.h>

#include "crypt/clear_secret.h"
#include "crypt/crypt.h"
#include "crypt/winzip_aes.h"
#include "extract/data_ranges.h"
#include "extract/entry_header.h"
#include "extract/entry_names.h"
#include "extract/entry_writer.h"
#include "extract/folders.h"
#include "extract/name_form.h"
#include "extract/written_files.h"
#include "frontend/prompts.h"
#include "frontend/services.h"
#include "input/archive_reads.h"
#include "input/input_stream.h"
#include "output/output.h"
#include "package/signed_part.h"
#include "package/zip_format.h"
#include "platform/platform.h"

namespace {

const i32 kScanEntryCount = 1000000;    // sequential mode ends through the scan only
const int kMaxPasswordLength = kPasswordSize - 1;
static_assert(kPasswordUtf8Size >= kPromptTextSize, "a typed UTF-8 password fits");

const char kExtracting[] = " Extracting: ";
const char kCanceled[] = " Extraction Canceled";
const char kRetryBefore[] = "An error occurred extracting ";
const char kRetryAfter[] =
    " (this file might currently be in use).  Would you like to try copying the file again?";

const int kMaxExtraLength = 0xFFFF;   // its length is a u16 field

// The destination folder with its separator behind, in the two encodings
// of output paths: [0] in the ANSI code page, as the run was given it; [1]
// in UTF-8, for the entries whose names are UTF-8.
struct Folder {
  char path[kPathSize];
  int length;
};
Folder folders[2];
int utf8FolderFits;    // the UTF-8 form fits a path; else [1] is the ANSI form, and too long

// Where the name of the entry goes in run.destination (the length of the
// entry's folder), and how long the folder was before the run.
int folderLength;
int namePos;
// The entry's name and extra field as its header holds them.
char rawName[kPathSize];
u8 extraField[kMaxExtraLength];
int sequential;        // 1 in sequential mode, 0 in directory mode
int64_t centralPos;    // directory mode: the next entry's central record
int askPassword;       // the stored password failed this entry's CRC-32: ask before using it

// What a step of the run tells the loop over the entries.
enum Step {
  kStepOn = 0,      // go on with the entry's next step
  kStepRetry = 1,   // attempt the same entry again
  kStepEnd = 2,     // the run ends here: the scan's check and EndRun follow
  kStepLeave = 3,   // the run stopped and the step has cleaned up: return at once
};

// One entry as its headers describe it (ReadEntry), in either mode, and
// what the attempt to extract it made of it (ExtractEntry).
struct Entry {
  u8 local[kLocalHeaderSize];       // the entry's local header
  i64 headerPos;       // sequential mode: where the scan found the local header
  i32 volume;          // sequential mode: the volume it was found in
  int64_t localPos;    // offset of the local header in its volume
  int64_t dataStart;   // offset of the data, encryption header included
  u64 spanEnd;         // directory mode: end of the entry's span, header to data end
  int64_t nextCentral; // directory mode: the central record that follows
  // The header of the mode (the central record in directory mode, the
  // local header in sequential mode), its flags the local header's: they
  // travel with the data.
  EntryHeader header;
  int endsInSeparator; // the name ended in a separator
  int link;            // directory mode: a Unix symbolic link, which is written as a file
  // The method, whether a file's data is encrypted, its CRC-32, DOS time
  // and attributes (the folder bit cleared), by DescribeEntry; where its
  // data lies, by ExtractFile.
  EntryFile file;
  int tooLong;         // the name does not fit run.destination
  int badName;         // the name is empty, holds a NUL byte, or is meant as UTF-8 and is not
  int outcome;         // an EntryOutcome, set by ExtractEntry
  int claim;           // directory mode: the span is claimed once the entry is settled
  PathSeen seen;       // what stands at the output path and at its folder, as ExtractEntry
                       // looked; looked at again after a question gave the user time
};

void CutPath(int at) { run.destination[at] = 0; }

// Reads count bytes at an absolute offset of the open volume, whole or not
// at all: a header cut short by the end of the file (or of its signed part)
// is a failed read of the archive, which stops the run.
int ReadWhole(int64_t offset, void* buffer, int count) {
  if (ReadPart(offset, buffer, count) == count)   // none at a negative offset
    return 1;
  run.abortFlag = 1;
  return 0;
}

// Starts the output path with the folder of the encoding (utf8 1: UTF-8,
// 0: ANSI), for the entry's name to follow at namePos, and tells the
// platform and the front end which encoding the path is in.
void UseFolder(int utf8) {
  const Folder& folder = folders[utf8];
  memcpy(run.destination, folder.path, (size_t)folder.length + 1);
  namePos = folder.length;
  run.utf8Path = utf8;
  PlatformUseUtf8Paths(utf8);
}

// The run is over: run.destination is the destination folder as it was
// given, and paths are ANSI again.
void RestoreDestination() {
  UseFolder(0);
  CutPath(folderLength);
  namePos = folderLength;
}

// Reads the entry's name (with the header's extra field, which may give a
// UTF-8 form of it) and makes it the output path behind the folder of its
// encoding (ComposeEntryName): a name in UTF-8 with a byte >= 0x80 behind
// the UTF-8 folder, a legacy name converted to UTF-8 as well.
// nameAt is where the name lies in the volume. A name that does not fit is
// kept as far as it fits, for the messages, and entry->tooLong is set: it
// is never written under a cut name. entry->badName is set for a name that
// is empty, holds a NUL byte (it would name the destination itself or
// another entry's file) or is not the UTF-8 it is meant to be. 0 when a
// read failed (run.abortFlag set).
int ReadName(Entry* entry, int64_t nameAt) {
  const EntryHeader& header = entry->header;
  int kept = header.nameLength < kPathSize - 1 ? header.nameLength : kPathSize - 1;
  if (kept && !ReadWhole(nameAt, rawName, kept)) return 0;
  if (header.extraLength && !ReadWhole(nameAt + header.nameLength, extraField, header.extraLength)) return 0;

  char name[kPathSize];
  const int room[2] = {kPathSize - folders[0].length, kPathSize - folders[1].length};
  ComposedName composed;
  ComposeEntryName(header, (const u8*)rawName, kept, extraField, name, room, &composed);
  UseFolder(composed.utf8);
  memcpy(run.destination + namePos, name, (size_t)composed.length + 1);
  entry->tooLong = header.nameLength > kept || composed.tooLong || (run.utf8Path && !utf8FolderFits);
  entry->badName = composed.bad;
  entry->endsInSeparator = composed.endsInSeparator;
  // The engine's paths are '\' separated; the name keeps its separators
  // as stored, and the folder as it was given may use '/' too.
  for (char* p = run.destination; *p; p++)
    if (*p == '/') *p = '\\';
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
  RestoreDestination();
}

// Whether the password opens the entry: the traditional cipher's check
// byte against check, with the password in the code page; for AES, the
// verifier behind the salt at header, with the password in UTF-8, which
// also derives the entry's keys.
int PasswordOpens(const Entry* entry, const u8* header, u32 check) {
  if (entry->header.encrypted != kCipherAes) return CheckPassword(header, check);
  u8 strength = entry->header.aesStrength;
  const u8* stored = header + AesSaltLength(strength);
  u8 verifier[kAesVerifierSize];
  StartAesEntry(strength, header, (const u8*)run.passwordUtf8, (i32)strlen(run.passwordUtf8), verifier);
  return ReadLe16(verifier) == ReadLe16(stored);
}

// Makes the password open the entry, asking until a typed one does. 1 when
// the stored one does; 2 when a typed one does; 0 when the user cancelled
// (run.abortFlag is then set).
int UnlockEntry(const Entry* entry, const u8* header, u32 check, int askFirst) {
  if (!askFirst && run.password[0]) {
    if (PasswordOpens(entry, header, check)) return 1;
    // A traditional entry's password beyond ASCII may have been encrypted
    // in its UTF-8 form (zip on Linux): that form is tried before the user
    // is asked, and kept when it opens the entry.
    if (entry->header.encrypted != kCipherAes && strlen(run.passwordUtf8) < (size_t)kPasswordSize) {
      char given[kPasswordSize];
      strcpy(given, run.password);
      strcpy(run.password, run.passwordUtf8);
      int opens = CheckPassword(header, check);
      if (!opens) strcpy(run.password, given);
      ClearSecret(given, sizeof given);
      if (opens) return 1;
    }
  }
  for (;;) {
    // The answer in both forms, cleared at once.
    struct {
      char answer[kPromptTextSize];
      char utf8[kPromptTextSize];
    } typedText;
    char* answer = typedText.answer;
    char* utf8 = typedText.utf8;
    int given = PromptPassword(run.destination + namePos, answer, utf8);
    answer[kPromptTextSize - 1] = 0;
    utf8[kPromptTextSize - 1] = 0;
    int typed = given && answer[0];   // an empty answer asks again
    if (typed) {
      answer[kMaxPasswordLength] = 0;
      strcpy(run.password, answer);   // kept whether right or not
      strcpy(run.passwordUtf8, utf8);
    }
    ClearSecret(&typedText, sizeof typedText);
    if (!given) return 0;
    if (typed && PasswordOpens(entry, header, check)) return 2;
  }
}

// While a question waits, anything may change at the output path: what
// was seen there before it is looked at again.
void LookAgain(Entry* entry) {
  entry->seen.self = PlatformGetAttributes(run.destination);
  entry->seen.folder = kNoAttributes;
}

// Whether an existing file of the output path may be replaced: 0 when the
// user declines (the entry is passed over). A file is there when it has
// attributes, readable or not.
int MayOverwrite(Entry* entry) {
  if (!run.settings.confirmOverwrite) return 1;
  if (entry->seen.self == kNoAttributes) return 1;
  int answer = ConfirmOverwrite();
  if (answer == kOverwriteNo) return 0;
  if (answer == kOverwriteYesToAll) run.settings.confirmOverwrite = 0;
  LookAgain(entry);
  return 1;
}

// The keys and the passwords go once the run is over.
void ForgetSecrets() {
  ClearAesEntry();
  ClearSecret(keys, sizeof keys);
  ClearSecret(run.password, sizeof run.password);
  ClearSecret(run.passwordUtf8, sizeof run.passwordUtf8);
}

// What the run kept (its secrets, the entries' data spans, the files
// written) goes.
void ForgetEntries() {
  ForgetSecrets();
  ForgetClaimedData();
  ForgetWrittenFiles();
}

// The run ends: what it kept goes. The window hears that every entry was
// handled only when the package proved whole.
void EndRun() {
  ForgetEntries();
  RestoreDestination();
  if (!run.abortFlag) ReportDone(run.archiveDamaged == kDamageNone);
}

// The run stopped through the user, inside an entry.
void StopRun() {
  ForgetEntries();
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

// Puts a separator behind the destination folder, where every entry's name
// goes, and resets the counts of the run.
void BeginRun() {
  char* path = run.destination;
  sequential = run.settings.multiVolume != 0;
  folderLength = (int)strlen(path);
  namePos = folderLength;
  if (namePos == 0 || path[namePos - 1] != '\\') {
    if (namePos < kPathSize - 1) path[namePos++] = '\\';
    path[namePos] = 0;
  }
  folders[0].length = namePos;
  strcpy(folders[0].path, path);
  folders[1].length = PlatformAnsiToUtf8(path, folders[1].path, kPathSize);
  utf8FolderFits = folders[1].length >= 0;
  if (!utf8FolderFits) folders[1] = folders[0];
  run.bytesWritten = 0;
  if (sequential) {
    run.entryCount = kScanEntryCount;
    run.listedEntries = -1;
  }
  centralPos = run.directoryOffset;
  askPassword = 0;
}

// Decodes what the entry is, once its name, its local header and
// entry->dataStart are read.
void DescribeEntry(Entry* entry) {
  EntryHeader& header = entry->header;
  if (!sequential) header.flags = ReadLe16(entry->local + kLocalFlags);
  SettleEntry(&header, entry->endsInSeparator, extraField);
  entry->file.method = header.method;
  entry->file.dosTime = header.dosTime;
  entry->file.dosDate = header.dosDate;
  entry->file.crc = header.crc;
  entry->file.attributes = header.attributes & ~kAttributeFolder;
  entry->file.encrypted = header.encrypted;
  entry->file.aesVersion = header.aesVersion;
  entry->file.size = header.uncompressedSize;   // a package's local headers have theirs too
  entry->link = !sequential && !header.folder && header.host == kHostUnix &&
                ((header.attributes >> 16) & kUnixTypeMask) == kUnixSymbolicLink;
  // Directory mode: the entry's span of the package, header to data end.
  // A size that wraps the sum names the span's first byte only (data_ranges.h).
  entry->spanEnd = (u64)entry->dataStart + header.compressedSize;
}

// Takes the sizes (and in directory mode the local header's offset) that
// the header defers to its ZIP64 field, once ReadName has read the extra
// field. 0 when the field is missing or too short: the directory is
// damaged and the run stops (run.abortFlag set). The compressed size is
// clamped to what the entry stream counts to.
int ReadSizes(Entry* entry) {
  if (ReadZip64Extra(&entry->header, extraField)) {
    entry->header.compressedSize = (u64)ClampEntrySize(entry->header.compressedSize);
    return 1;
  }
  run.archiveDamaged = kDamageDirectory;
  run.abortFlag = 1;
  return 0;
}

// Reads the next entry's headers into *entry and its name into
// run.destination, and shows its output path with the progress: in
// sequential mode the scan finds the next local header, in directory mode
// centralPos names the central record. 1 when an entry was read; 0 when
// the run ends: the scan found no further header, or a header could not be
// read or lies beyond any file offset (run.abortFlag set).
int ReadEntry(Entry* entry) {
  u8* local = entry->local;
  entry->headerPos = 0;
  entry->volume = 0;
  if (sequential) {
    FindNextLocalHeader();
    if (run.readPos == 0) return 0;
    entry->headerPos = run.readPos;
    entry->volume = run.volumeNumber;
    entry->localPos = entry->headerPos;
    if (!ReadWhole(entry->localPos, local, kLocalHeaderSize)) return 0;
    ReadLocalHeader(local, &entry->header);
    if (!ReadName(entry, entry->localPos + kLocalHeaderSize) || !ReadSizes(entry)) return 0;
    if (run.archiveEnd != 0)
      ReportWithPath(PerMille((u32)run.bytesRead + run.readPos, run.archiveEnd), kExtracting);
  } else {
    u8 central[kCentralHeaderSize];
    if (!ReadWhole(centralPos, central, kCentralHeaderSize)) return 0;
    ReadCentralHeader(central, &entry->header);
    if (!ReadName(entry, centralPos + kCentralHeaderSize) || !ReadSizes(entry)) return 0;
    ReportWithPath(PerMille(run.bytesWritten, run.totalSize), kExtracting);
    entry->localPos = (i64)entry->header.localOffset;   // past any file offset: negative, and not read
    if (!ReadWhole(entry->localPos, local, kLocalHeaderSize)) return 0;
    entry->nextCentral = centralPos + CentralRecordSize(central);
  }
  entry->dataStart = entry->localPos + LocalDataStart(local);
  if (sequential) run.readPos = entry->dataStart;
  DescribeEntry(entry);
  return 1;
}

// Makes the folder entry at the output path, unless it names the
// destination itself. 1 when the folder stands there; 0 when it could not
// be made (a file stands there, or the system refused it), with the
// system's reason in run.systemError.
int MakeFolderEntry(const Entry* entry) {
  const char* path = run.destination;
  if (run.verifyOnly || NamesTheDestination(path + namePos)) return 1;
  CreateParentFolders(path, entry->seen.folder);
  PlatformSetAttributes(path, 0);
  PlatformRemoveFolder(path);
  if (PlatformCreateFolder(path)) return 1;
  run.systemError = PlatformLastError();
  u32 attributes = PlatformGetAttributes(path);
  return attributes != kNoAttributes && (attributes & kAttributeFolder);   // it was there already
}

// Writes the file entry at the output path (in test mode: decodes it),
// after its password and the overwrite question; sets entry->outcome to
// kEntryWritten when it decoded to its CRC-32, kEntryNotReplaced when the
// user kept the existing file, kEntryClash when that file is one the run
// wrote, kEntryNotCreated or kEntryNotWritten when
// its file could not be created or written, and leaves kEntryFailed
// otherwise. kStepOn;
// kStepEnd when the run must stop (run.abortFlag set); kStepLeave when the
// password prompt was cancelled.
int ExtractFile(Entry* entry) {
  const char* path = run.destination;
  const u8* local = entry->local;
  run.sizeKnown =
      !(ReadLe32(local + kLocalCompressedSize) == 0 && ReadLe32(local + kLocalUncompressedSize) != 0);
  // Format note: an AES entry's data is its salt and verifier, the
  // encrypted data, then the 10-byte code, which can be found only when
  // the size is known.
  int aes = entry->file.encrypted == kCipherAes;
  i32 skip = EncryptionHeaderSize(entry->header);
  i64 size = (i64)entry->header.compressedSize - skip - (aes ? kAesCodeSize : 0);
  if (aes && (size < 0 || !run.sizeKnown)) return kStepOn;   // fails as damaged
  if (entry->file.encrypted) {
    // Format note: the encryption header's last byte checks the password
    // against the CRC-32's high byte, or against the DOS time's high byte
    // when the CRC-32 is written after the data (flags bit 3).
    u32 check = entry->header.flags & kFlagDataDescriptor ? (u32)ReadLe16(local + kLocalTime) << 16
                                                   : ReadLe32(local + kLocalCrc);
    u8 header[kAesMaxSaltSize + kAesVerifierSize];
    static_assert(kEncryptionHeaderSize <= sizeof header, "either header fits");
    if (!ReadWhole(entry->dataStart, header, skip)) return kStepEnd;
    int unlocked = UnlockEntry(entry, header, check, askPassword);
    if (!unlocked) {
      ForgetEntries();
      return kStepLeave;
    }
    if (unlocked == 2) LookAgain(entry);
  }
  if (!run.verifyOnly && !MayOverwrite(entry)) {
    entry->outcome = kEntryNotReplaced;   // the user declined to overwrite
    return kStepOn;
  }
  if (!run.verifyOnly && entry->seen.self != kNoAttributes) {
    // The file there may be one written this run under another of its
    // names (a short name, a hard link): never replaced.
    FileIdentity identity;
    if (PlatformPathIdentity(path, &identity) && IsWrittenFile(identity)) {
      entry->outcome = kEntryClash;
      return kStepOn;
    }
    PlatformSetAttributes(path, 0);   // nothing to clear or delete when nothing is there
    PlatformDeleteFile(path);
  }
  EntryFile& file = entry->file;
  file.dataPosition = entry->dataStart + skip;
  file.compressedSize = size;
  file.folderAttributes = entry->seen.folder;
  int written = WriteEntry(path, file);
  if (aes) ClearAesEntry();
  if (run.abortFlag) return kStepEnd;
  if (run.outputFailed) entry->outcome = run.outputFailed;   // its file could not be created or written
  // Data that decodes but is not the entry's (damage, or a wrong password
  // that passed the one-byte check) fails the entry too: with a password,
  // the next attempt asks for it.
  if (written == kFileNotItsData) askPassword = entry->file.encrypted;
  if (written == kFileWhole) entry->outcome = entry->link ? kEntryLinkAsFile : kEntryWritten;
  return kStepOn;
}

// Extracts the entry read last: passes it over or fails it on its name, its
// span or what stands on its path; else makes the folder or writes the
// file. Sets entry->outcome and entry->claim. Results as ExtractFile's.
int ExtractEntry(Entry* entry) {
  const char* path = run.destination;
  entry->outcome = kEntryFailed;
  entry->claim = 0;
  run.continuationSize = 0;
  run.remainingAtSwitch = 0;
  run.outputFailed = 0;   // the retry question may look at this attempt's reason
  if (entry->tooLong) {
    entry->outcome = kEntryPathTooLong;   // fails into the retry question
    return kStepOn;
  }
  if (entry->badName || !IsSafeEntryName(path + namePos, run.utf8Path)) {
    entry->outcome = kEntryUnsafeName;   // would land outside the destination, or on a device
    return kStepOn;
  }
  if (IsWrittenThisRun(path + namePos)) {
    entry->outcome = kEntryClash;   // Windows would take it for a file written before: never replaced
    return kStepOn;
  }
  if (!sequential && OverlapsClaimedData((u64)entry->localPos, entry->spanEnd)) {
    entry->outcome = kEntryOverlaps;
    return kStepOn;
  }
  if (!run.verifyOnly && SomethingInTheWay(path, namePos, &entry->seen)) {
    entry->outcome = kEntryInTheWay;
    return kStepOn;
  }
  entry->claim = !sequential;
  if (!entry->header.folder) {
    // No password is asked for what the stub could not open.
    int unreadable = EntryUnreadable(entry->header);
    if (!unreadable) return ExtractFile(entry);
    run.entryMethod = entry->file.method;
    entry->outcome = unreadable;
    return kStepOn;
  }
  entry->outcome = MakeFolderEntry(entry) ? kEntryWritten : kEntryNotCreated;
  return kStepOn;
}

// Sequential mode: moves the scan behind the entry. 1, or 0 when the
// package is damaged (run.abortFlag set).
int AdvanceScan(const Entry* entry) {
  // The next scan starts behind the entry: in the continuation volume
  // when its data went on there. A continuation size smaller than what
  // was already read would move the scan backwards: a damaged package.
  if (run.remainingAtSwitch < 0) {
    run.abortFlag = 1;
    return 0;
  }
  int64_t next = run.readPos + (run.remainingAtSwitch ? run.remainingAtSwitch : (i64)entry->header.compressedSize);
  i32 header = EncryptionHeaderSize(entry->header);
  if (next >= header) next -= header;
  SetScanPosition(next);
  return 1;
}

// Closes the attempt: a written folder gets its attributes (a file got its
// own as it was finished); a failed entry gets the retry question, unless
// the name or the user passed it over.
// kStepOn; kStepRetry when the entry is to be attempted again (the scan is
// moved back to its header); kStepLeave after Cancel (the run stopped).
int AnswerOutcome(const Entry* entry) {
  const char* path = run.destination;
  // A link written as a file holding its target is written whole, if not
  // as meant: nothing to try again.
  if (entry->outcome == kEntryWritten || entry->outcome == kEntryLinkAsFile) {
    askPassword = 0;
    // A folder's read-only attribute would lock out its own files (on
    // POSIX), and means nothing to Windows: folders never get it, and the
    // destination itself gets no attributes at all.
    u32 attributes = entry->file.attributes & ~kAttributeReadOnly;
    if (entry->header.folder && !run.verifyOnly && !NamesTheDestination(path + namePos))
      PlatformSetAttributes(path, attributes);
    return kStepOn;
  }
  // Passed over by its name or by the user: there is nothing to try again.
  // An entry of a form the stub cannot read still gets the question: in
  // the wizard it is all that tells of its failure.
  if (entry->outcome == kEntryUnsafeName || entry->outcome == kEntryNotReplaced || entry->outcome == kEntryClash)
    return kStepOn;
  if (run.abortFlag) return kStepOn;   // the run stops: the loop ends it
  int answer = AskRetryForPath();
  if (answer == kRetryCancel) {
    StopRun();
    run.abortFlag = 1;
    return kStepLeave;
  }
  // Scanning, the entry can be read again while its volume is open.
  if (answer == kRetryYes && (!sequential || run.volumeNumber == entry->volume)) {
    if (sequential) run.readPos = entry->headerPos;
    return kStepRetry;
  }
  askPassword = 0;
  return kStepOn;
}

// The entry's last attempt is over: the front end hears its outcome, its
// span is claimed and its file noted as written, and the next central
// record is found (directory mode). 1, or 0 when the span or the file
// could not be noted (run.abortFlag set).
int SettleEntry(const Entry* entry) {
  ReportEntry(entry->outcome);
  int noted = !entry->claim || ClaimData((u64)entry->localPos, entry->spanEnd);
  if (noted && (entry->outcome == kEntryWritten || entry->outcome == kEntryLinkAsFile) && !entry->header.folder)
    noted = NoteWritten(run.destination + namePos, run.outputIdentified ? &run.outputIdentity : 0);
  if (!noted) {
    run.abortFlag = 1;   // memory exhausted: the entries can no longer be told apart
    return 0;
  }
  if (!sequential) centralPos = entry->nextCentral;
  return 1;
}

}  // namespace

const char* EntryName() { return run.destination + namePos; }

void ExtractAll() {
  BeginRun();
  i32 settled = 0;   // entries whose last attempt is over
  while (settled < run.entryCount) {
    // Window procedures run here; a confirmed Cancel sets run.abortFlag.
    PumpMessages();
    if (run.abortFlag) {
      StopRun();
      return;
    }
    Entry entry;
    if (!ReadEntry(&entry)) break;
    int step = ExtractEntry(&entry);
    if (step == kStepOn && sequential && !AdvanceScan(&entry)) step = kStepEnd;
    if (step == kStepOn) step = AnswerOutcome(&entry);
    if (step == kStepLeave) return;
    if (step == kStepEnd) break;
    if (run.abortFlag) break;   // a volume prompt behind the entry was cancelled
    if (step == kStepOn) {
      if (!SettleEntry(&entry)) break;
      settled++;
    }
    CutPath(namePos);
  }

  // A scan that ends with fewer (or more) entries than the last volume's
  // end record lists, or without finding that record, lost entries: a
  // volume is cut short or damaged.
  if (sequential && !run.abortFlag && settled != run.listedEntries) run.archiveDamaged = kDamageVolumes;
  EndRun();
}
