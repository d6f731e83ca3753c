// The reasons of the entries' outcomes, shared by the front ends.
#include "frontend/entry_words.h"

#include "frontend/services.h"

const char* EntryReason(int outcome) {
  switch (outcome) {
    case kEntryUnsafeName:
      return "unsafe name: outside the destination, a device, empty, with a NUL byte, or not the UTF-8 it claims";
    case kEntryNotReplaced: return "exists; not replaced";
    case kEntryOverlaps: return "its data overlaps another entry's: the archive is damaged";
    case kEntryInTheWay: return "a link or a special file stands on its path";
    case kEntryNotCreated: return "cannot create it";
    case kEntryNotWritten: return "cannot write it";
    case kEntryPathTooLong: return "its path is longer than 259 characters";
    case kEntryMethodNotSupported: return "method not supported";
    case kEntryStrongEncryption: return kStrongEncryptionNotSupported;
    default: return "it does not decode to its CRC-32 or its AES code: damaged data, or a wrong password";
  }
}
