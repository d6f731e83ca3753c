// The names of a multi-volume package's files. Volume N (2, 3, ...) of a
// package named NAME.EXT is NAME-N.EXT, so that it keeps the first
// characters of the package's file name and its last four: the stub looks
// for its volumes beside it as SETU*.EXE (A1*.EXE for A1.EXE) and tells
// them apart by their volume tags, so SETUP-2.EXE and SETU2.EXE both fit.
#pragma once

// Characters a volume's name keeps from the end of the package's.
const int kVolumeNameEnd = 4;
// Characters it keeps from the start, in a name of at least 8.
const int kVolumeNameStart = 4;

// How many of the first characters of a file name of length characters
// (at least kVolumeNameEnd) every volume's name begins with.
inline int VolumeNameStart(int length) {
  return length - kVolumeNameEnd < kVolumeNameStart ? length - kVolumeNameEnd : kVolumeNameStart;
}

// Where "-N" goes in a file name of length characters whose last '.' is
// at dot (-1: none): before the extension when it has at least three
// letters, else before the last kVolumeNameEnd characters (at 0 in a
// shorter name).
inline int VolumeNumberAt(int length, int dot) {
  if (dot >= 0 && length - dot >= kVolumeNameEnd) return dot;
  return length < kVolumeNameEnd ? 0 : length - kVolumeNameEnd;
}
