// Test support: a service opened on a fresh data directory with a small
// runtime of its own, and reading files back.
#pragma once

#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "crawler/runtime.h"
#include "service/service.h"
#include "testing/temp_dir.h"

namespace quarnel::service::testing {

inline ServiceOptions small_options(const std::filesystem::path& data_dir) {
  ServiceOptions options;
  options.data_dir = data_dir;
  options.blocking_threads = 4;
  return options;
}

inline Service open_or_die(ServiceOptions options,
                           std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>()) {
  auto opened = Service::open(std::move(options), std::move(clock));
  if (!opened) throw std::runtime_error("service did not open: " + opened.error().message);
  return std::move(*opened);
}

inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every entry below `root`, folders with a trailing "/", sorted, one a line.
inline std::string tree_listing(const std::filesystem::path& root) {
  std::vector<std::string> entries;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    std::string rel = std::filesystem::relative(e.path(), root).string();
    if (e.is_directory()) rel += "/";
    entries.push_back(rel);
  }
  std::sort(entries.begin(), entries.end());
  std::string out;
  for (const auto& e : entries) out += e + "\n";
  return out;
}

// Works in `folder` for one test and goes back after, a failed assertion too.
class ScopedWorkingFolder {
 public:
  explicit ScopedWorkingFolder(const std::filesystem::path& folder) { std::filesystem::current_path(folder); }
  ~ScopedWorkingFolder() { std::filesystem::current_path(before_); }
  ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
  ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

 private:
  std::filesystem::path before_ = std::filesystem::current_path();
};

// Sets (or, with none, unsets) a variable for one test and puts it back after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace quarnel::service::testing
