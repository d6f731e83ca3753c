// The default stub, found from the running program's own path.
#include "stub_path.h"

#include <filesystem>

#include "common/types.h"
#include "platform/platform.h"

namespace {

// "A", "A and B", "A, B and C".
std::string Listed(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); i++)
    text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  return text;
}

}  // namespace

std::vector<std::string> StubPlaces(const std::string& programPath) {
  // The program's path comes with every link resolved (/proc/self/exe), so
  // ".." can be taken away lexically.
  std::filesystem::path folder = std::filesystem::path(programPath).parent_path();
  std::vector<std::string> places;
  for (const char* place : {"ksfx-stub.exe", "../share/ksfx/ksfx-stub.exe", "../win32/ksfx-stub.exe"})
    places.push_back((folder / place).lexically_normal().string());
  return places;
}

bool FindStub(std::string& stub, std::string& error) {
  char self[kPathSize];
  PlatformModulePath(self);
  std::vector<std::string> places = StubPlaces(self);
  for (const std::string& place : places) {
    std::error_code failure;
    if (std::filesystem::is_regular_file(place, failure)) {
      stub = place;
      return true;
    }
  }
  error = "no stub found: looked in " + Listed(places) + "; give --stub FILE";
  return false;
}
