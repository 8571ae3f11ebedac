#pragma once
// Where the unit tests find the source tree's scripts and data.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tv::testing {

// $TV_SOURCE_DIR as CTest sets it; outside CTest, the tree this header sits in (tests/support/).
inline std::string sourceRoot() {
  if (const char* dir = std::getenv("TV_SOURCE_DIR")) return dir;
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().string();
}

}  // namespace tv::testing
