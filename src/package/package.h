// Opening the package at start-up, and the destination it proposes.
#pragma once

// Opens run.modulePath as the package: reads the volume tag's more-volumes
// byte and the settings block, sets the data start (run.readPos), the end
// of what is read of the file (run.archiveEnd: its signed part when it is
// signed) and, for a single-volume package, summarises the archive. A package that cannot be
// opened leaves run.archiveFile at -1 and the settings empty; nothing is
// reported.
void OpenPackage();

// Cuts the options record (package/zip_format.h) off the launch string of
// settings and sets the options it names; letters it does not know are
// passed over. A launch string without a record is left as it is.
struct PackageSettings;
void ReadPackageOptions(PackageSettings* settings);

// Sets run.destination: the package's default folder, else the value of TEMP,
// else "C:\". A TEMP value too long for a path is not proposed ("C:\" is).
void ProposeDestination();
