// What became of the entries of a run, in the words that ksfx extract prints
// and the stub's log (/log=FILE) writes: one vocabulary for both.
#pragma once

// Why an entry was not written: the reason of an EntryOutcome
// (frontend/services.h) other than kEntryWritten. For kEntryNotCreated and
// kEntryNotWritten the front end follows it with ": " and the system's reason.
// kEntryMethodNotSupported says no method number: ksfx names it.
const char* EntryReason(int outcome);

const char kStrongEncryptionNotSupported[] = "strong encryption not supported";

// The summary line of a run, from its counts of entries written, kept,
// passed over and failed (printf and wsprintf take it alike).
const char kRunSummaryFormat[] = "%d written, %d kept, %d passed over, %d failed";
