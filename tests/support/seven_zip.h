// The command of 7-Zip, one of the real producers whose archives the tests
// make: 7zz where 7-Zip's own build goes by that name (Debian 12's 7zip
// package), else 7z (Debian 13's 7zip package).
#pragma once

#include <cstdlib>
#include <string>

inline const std::string& SevenZip() {
  static const std::string command =
      std::system("command -v 7zz >/dev/null 2>&1") == 0 ? "7zz" : "7z";
  return command;
}
