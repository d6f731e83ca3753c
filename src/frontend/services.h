// What the engine tells its front end while a run goes on, and how it keeps
// the front end responsive. The wizard sends the two reports to its main
// window (WM_SFX_PROGRESS and WM_SFX_DONE), synchronously: the window has
// handled them when the call returns.
#pragma once

// Dispatches every pending window message of the thread. Window procedures
// run here, re-entrantly; a confirmed Cancel sets run.abortFlag.
void PumpMessages();

// Progress of the run in thousandths; text is the new status line, or 0 to
// keep the current one. text need stay valid only for the call.
void ReportProgress(int permille, const char* text);

// A stored entry's copy has put count more bytes into its file (in test
// mode: checked them). The wizard does nothing here: its progress moves with
// inflated output only, and its window is pumped between entries and during
// inflated output. ksfx accounts the bytes as inflated ones (which moves its
// bar and answers Ctrl-C). The copy tests run.abortFlag at its next read.
void ReportStoredPiece(int count);

// What became of one entry, reported once, after its last attempt. For
// kEntryNotCreated and kEntryNotWritten, run.systemError holds the system's
// reason.
enum EntryOutcome {
  kEntryWritten = 0,      // written whole (in test mode: decoded to its CRC-32), or the folder made
  kEntryFailed = 1,       // failed: did not decode to its CRC-32 or AES code (damaged data, or a wrong password)
  kEntryUnsafeName = 2,   // passed over: lands outside the destination, on a device, is no name,
                          // or is not the UTF-8 it is marked as
  kEntryNotReplaced = 3,  // passed over: the file exists and the user declined to replace it
  kEntryOverlaps = 4,     // failed: its data overlaps an entry's already read (a damaged archive)
  kEntryInTheWay = 5,     // failed: a link or a special file stands on its path
  kEntryNotCreated = 6,   // failed: its file could not be created
  kEntryNotWritten = 7,   // failed: a write of its file failed or came up short (a full disk)
  kEntryPathTooLong = 8,  // failed: its output path does not fit in 259 characters
  kEntryMethodNotSupported = 9,   // failed: compressed by another method than stored or
                                  // deflated (run.entryMethod says which)
  kEntryStrongEncryption = 10,    // failed: strong or AES encryption, not the traditional cipher
  kEntryClash = 11,       // passed over: Windows takes its name for a file this run wrote already
                          // (another case, a second record of one name)
  kEntryOverrun = 12,     // failed: its data holds more than its declared size (a damaged archive)
  kEntryLinkAsFile = 13,  // written otherwise than meant: a symbolic link, as a file holding its
                          // target; counted as passed over
};
void ReportEntry(int outcome);

// The run ended: finished 1 when every entry was handled, 0 when it stopped
// or the package proved damaged (run.archiveDamaged).
void ReportDone(int finished);
