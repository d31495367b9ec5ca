// Test helpers of the store's tests: a fresh temporary folder per test and a
// raw connection for looking inside a crawl file.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "store/sqlite/sqlite.h"

namespace quarnel::store::testing {

class TempDir {
 public:
  TempDir() {
    // Shared by all instances in the process; together with the process id it keeps folders apart,
    // as in quarnel-store-1234-0 and quarnel-store-1234-1.
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("quarnel-store-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Process ids get reused, so a folder left by an earlier process may have this name.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    // With the error_code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A failed open is recorded as a test failure and gives null, which the caller must not
// dereference.
inline std::unique_ptr<sqlite::Connection> raw_open(const std::filesystem::path& path,
                                                    sqlite::OpenMode mode = sqlite::OpenMode::read_write) {
  auto c = sqlite::Connection::open(path.string(), mode, 5000);
  EXPECT_TRUE(c.ok()) << (c.ok() ? "" : c.error().message);
  return c.ok() ? std::move(*c) : nullptr;
}

// Returns -1 after recording the failure, so the test goes on.
inline std::int64_t query_int(sqlite::Connection& c, const std::string& sql) {
  auto v = c.query_int64(sql);
  EXPECT_TRUE(v.ok()) << sql << ": " << (v.ok() ? "" : v.error().message);
  return v.ok() ? *v : -1;
}

// A failed step and an empty result both give "<no row>"; a failed prepare gives an empty string.
inline std::string query_text(sqlite::Connection& c, const std::string& sql) {
  auto s = c.prepare(sql);
  EXPECT_TRUE(s.ok()) << sql;
  if (!s.ok()) return {};
  auto row = (*s)->step();
  if (!row.ok() || !*row) return "<no row>";
  return (*s)->column_text(0);
}

}  // namespace quarnel::store::testing
