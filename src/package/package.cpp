// Package opening: the volume tag, the settings block and the data start.
#include "package/package.h"

#include <string.h>

#include "package/signed_part.h"
#include "package/summary.h"
#include "package/zip_format.h"
#include "platform/platform.h"

namespace {

// Reads one byte at offset into *out; a byte that cannot be read leaves *out.
void ReadByteAt(i32 offset, u8* out) {
  u8 byte;
  if (ReadPart(offset, &byte, 1) == 1) *out = byte;
}

}  // namespace

void OpenPackage() {
  PackageSettings& settings = run.settings;
  run.readPos = kSettingsOffset;
  settings.launchCommand[0] = settings.caption[0] = settings.description[0] = 0;

  run.archiveFile = PlatformOpenRead(run.modulePath);
  if (run.archiveFile == kInvalidHandle) return;
  FindSignedPart();

  ReadByteAt(kVolumeTagMore, &run.moreVolumes);
  ReadByteAt(kSettingsOffset + kSettingsConfirmOverwrite, &settings.confirmOverwrite);
  ReadByteAt(kSettingsOffset + kSettingsMultiVolume, &settings.multiVolume);
  run.readPos = kSettingsStrings;

  u8 block[kSettingsReadSize];
  int n = ReadPart(kSettingsStrings, block, kSettingsReadSize);
  if (n < 0) n = 0;

  // Format note: four NUL-terminated strings follow the flags. A string whose
  // bytes run out ends there, and every later one is empty. A string longer
  // than its room is cut to fit, but the data start still counts all of it.
  static const struct { char* text; int room; } strings[4] = {
      {run.settings.defaultFolder, kDefaultFolderRoom},
      {run.settings.launchCommand, kLaunchCommandRoom},
      {run.settings.caption, kCaptionRoom},
      {run.settings.description, kDescriptionRoom},
  };
  int pos = 0;
  for (int i = 0; i < 4; i++) {
    int length = 0;
    while (pos + length < n && block[pos + length] != 0) length++;
    int kept = length < strings[i].room ? length : strings[i].room - 1;
    memcpy(strings[i].text, block + pos, (size_t)kept);
    strings[i].text[kept] = 0;
    run.readPos += length + 1;
    pos += length + 1;
    if (pos > n) pos = n;
  }

  ReadPackageOptions(&settings);

  run.entryCount = 0;
  run.totalSize = 0;
  if (settings.multiVolume == 0) SummarizeArchive();
}

void ReadPackageOptions(PackageSettings* settings) {
  settings->tempMode = settings->admin = 0;
  char* record = settings->launchCommand;
  while (*record && *record != kOptionsTag) record++;
  if (!*record) return;
  *record = 0;
  for (char* letter = record + 1; *letter; letter++) {
    if (*letter == kOptionTemp) settings->tempMode = 1;
    if (*letter == kOptionAdmin) settings->admin = 1;
  }
}

void ProposeDestination() {
  const char* temp = PlatformGetEnv("TEMP");
  const char* proposal = "C:\\";
  if (run.settings.defaultFolder[0])
    proposal = run.settings.defaultFolder;
  else if (temp && strlen(temp) < sizeof run.destination)
    proposal = temp;
  strcpy(run.destination, proposal);
}
