// The process-wide record of one extraction run.
//
// The program extracts one package, once, per process. Every value that more
// than one subsystem reads or writes during that run lives here, in the single
// instance `run`; each subsystem's private state stays in its own .cpp file.
#pragma once

#include "common/types.h"
#include "package/zip_format.h"
#include "platform/platform.h"

// The input stream reads ahead in pieces of this size.
const int kInputBufferSize = 5000;
// Room of the typed password, NUL included.
const int kPasswordSize = 41;
// Room of its UTF-8 form, NUL included: as much as the password prompt takes.
const int kPasswordUtf8Size = 300;

// What a package's own records show to be lost (run.archiveDamaged).
enum ArchiveDamage {
  kDamageNone = 0,
  kDamageNoEndRecord = 1,  // single volume, no end record: nothing can be read
  kDamageDirectory = 2,    // the directory and its end record disagree: entries are missing
  kDamageVolumes = 3,      // the volumes do not hold every entry the set lists
};

// The four strings and two flags of a package's settings block.
struct PackageSettings {
  u8 confirmOverwrite;                      // ask before replacing a file; Yes to All clears it
  u8 multiVolume;                           // entries are found by scanning, not by the directory
  char defaultFolder[kDefaultFolderRoom];   // proposed destination; empty: propose TEMP
  char launchCommand[kLaunchCommandRoom];   // opened through the shell on Finish; may be empty;
                                            // the options record cut off (ReadPackageOptions)
  char caption[kCaptionRoom];               // title of the Welcome page
  char description[kDescriptionRoom];       // text of the Welcome page
  u8 tempMode;                              // kOptionTemp: extract below TEMP, run, remove
  u8 admin;                                 // kOptionAdmin: ask for administrator rights
};

struct RunState {
  // Program and archive file.
  char modulePath[kPathSize];   // the program file's full path, set at start-up
  int archiveFile;              // handle of the open volume, -1 when none
  i32 volumeNumber;             // number of the open volume, 1 = the package file
  u8 moreVolumes;               // the open volume's more-volumes byte
  i64 readPos;                  // scan / data position; 0 = no header, no volume
  i64 archiveEnd;               // length of the open volume; of a signed package file,
                                // where its certificate table begins (package/signed_part.h)
  u32 certificateTable;         // offset of the package file's certificate table, 0: unsigned
  i32 certificateSize;          // its length in bytes, as the security directory gives it
  PackageSettings settings;     // read once by OpenPackage

  // Archive summary (single-volume packages).
  i32 entryCount;               // entries in the directory; loop bound when scanning
  i64 totalSize;                // uncompressed sizes summed
  i64 directoryOffset;          // absolute offset of the central directory
  i32 archiveDamaged;           // an ArchiveDamage: set by the summary, or by a run
                                // that finds entries of the set missing
  i32 listedEntries;            // scanning: the entry count of the last volume's end
                                // record, -1 until the scan has read it

  // Destination and password.
  char destination[kPathSize];  // destination folder; the output path during a run
  i32 utf8Path;                 // the output path is UTF-8 (the entry's name is), not
                                // ANSI: set per entry by the run, cleared when it ends
  char password[kPasswordSize]; // last password typed, at most 40 characters
  char passwordUtf8[kPasswordUtf8Size]; // the same in UTF-8, for AES entries; both are
                                // cleared when the run ends

  // Progress, hand-over and cancellation.
  i32 abortFlag;                // the one stop signal; cleared only when a run starts
  i64 bytesWritten;             // inflated bytes accounted since the run started
  i32 bytesRead;                // bytes ReadArchive delivered since the last scan (wraps)
  i32 sizeKnown;                // the current entry's compressed size is given
  u32 continuationSize;         // size carried by the volume just opened, 0 if none
  i64 remainingAtSwitch;        // entry bytes that follow in the new volume
  u8 inputBuffer[kInputBufferSize]; // archive bytes read ahead for the entry
  i32 inputFill;                // valid bytes in inputBuffer
  i32 inputPos;                 // next byte of inputBuffer to deliver
  i64 inputConsumed;            // bytes delivered for the entry, padding included
  i64 inputLimit;               // bound on inputConsumed
  i32 inputEncrypted;           // decrypt the bytes before the bound as they arrive
  int outputFile;               // the entry's output file, valid inside WriteEntry
  i32 pumpCounter;              // bytes accounted since messages were last pumped
  u32 outputCrc;                // running CRC-32 (pre-inverted) of the entry's output
  i32 outputFailed;             // 0, or why the entry's output failed: kEntryNotCreated,
                                // kEntryNotWritten or kEntryOverrun (frontend/services.h);
                                // cleared per attempt
  u32 systemError;              // the system's reason of that failure (PlatformLastError)
  FileIdentity outputIdentity;  // the identity of the file the entry wrote whole,
  i32 outputIdentified;         // when the system gave one (1; else 0)
  u16 entryMethod;              // the compression method of the entry reported last as
                                // kEntryMethodNotSupported (frontend/services.h)
  i32 verifyOnly;               // decode and check every entry, write no file (ksfx test)
};

extern RunState run;

// Puts run back to the values it has at process start: every field zero or
// empty, no archive open, volume 1. For the programs that make more than one
// run in a process (the tests and the fuzzer).
void ResetRun();
