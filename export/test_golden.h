// Test support: reading a written file back whole, and comparing it with
// its golden file under export/testdata/golden (QUARNEL_UPDATE_GOLDEN=1
// rewrites the golden file instead).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quarnel::exporting::testing {

inline const std::filesystem::path kGoldenDir =
    std::filesystem::path(QUARNEL_SOURCE_DIR) / "export" / "testdata" / "golden";

inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void expect_golden(const std::filesystem::path& dir, const std::string& name, const std::string& actual) {
  const std::filesystem::path path = dir / name;
  if (const char* update = std::getenv("QUARNEL_UPDATE_GOLDEN"); update && *update == '1') {
    std::filesystem::create_directories(dir);
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(path)) << path << " is missing (QUARNEL_UPDATE_GOLDEN=1 writes it)";
  EXPECT_EQ(actual, slurp(path)) << "differs from " << path;
}

// The file names of written paths, in order.
inline std::vector<std::string> names_of(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::string> names;
  for (const auto& p : paths) names.push_back(p.filename().string());
  return names;
}

}  // namespace quarnel::exporting::testing
