// The reasons of the entries' outcomes, shared by the front ends.
#include "frontend/entry_words.h"

#include "frontend/services.h"

const char* EntryReason(int outcome) {
  switch (outcome) {
    case kEntryUnsafeName:
      return "unsafe name: outside the destination, a device, empty, with a NUL byte, not the UTF-8 it claims, "
             "or one Windows changes or refuses";
    case kEntryNotReplaced: return "exists; not replaced";
    case kEntryClash: return "Windows takes its name for a file written before it";
    case kEntryOverlaps: return "its data overlaps another entry's: the archive is damaged";
    case kEntryLinkAsFile: return "a symbolic link, written as a file holding its target";
    case kEntryOverrun: return "its data holds more than its declared size: the archive is damaged";
    case kEntryInTheWay: return "a link or a special file stands on its path";
    case kEntryNotCreated: return "cannot create it";
    case kEntryNotWritten: return "cannot write it";
    case kEntryPathTooLong: return "its path is longer than 259 characters";
    case kEntryMethodNotSupported: return "method not supported";
    case kEntryStrongEncryption: return kStrongEncryptionNotSupported;
    default: return "it does not decode to its CRC-32 or its AES code: damaged data, or a wrong password";
  }
}
