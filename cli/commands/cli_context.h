// The global options every command receives, fixed once after parsing.
#pragma once

#include <filesystem>
#include <optional>

namespace quarnel::cli {

struct CliContext {
  std::optional<std::filesystem::path> data_dir;  // absent: the service's default resolution
  bool json = false;                              // results and errors as JSON on stdout
  bool quiet = false;                             // no progress output
};

}  // namespace quarnel::cli
