// Website downloads as the desktop starts and lists them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json/value.h"

namespace quarnel::app {

// The download's wget-style options. The mirror layer's own options record
// is not built yet: this carries the two fields the desktop reads and
// rewrites, and every other option as it was given.
struct MirrorOptions {
  std::vector<std::string> urls;
  std::filesystem::path directory_prefix = ".";  // ".": the service chooses the folder
  core::json::Object other;
  friend bool operator==(const MirrorOptions&, const MirrorOptions&) = default;
};

struct MirrorJobRow {
  std::string id;
  std::string target;  // the first URL, "(+n more)" after it when there are others
  std::string folder;
  std::string activity;
  std::optional<std::string> error;
  std::optional<std::string> offline_index;
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  float percent = 0;
  std::uint8_t state = 1;  // 1 running, 2 finished, 3 cancelled, 4 failed
  friend bool operator==(const MirrorJobRow&, const MirrorJobRow&) = default;
};

}  // namespace quarnel::app
