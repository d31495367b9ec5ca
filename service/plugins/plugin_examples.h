// The example plug-ins' file names and texts, in the order they are written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace quarnel::service {

struct ExamplePlugin {
  std::string_view file_name;
  std::string_view text;
};

const std::vector<ExamplePlugin>& example_plugins();

// The FNV-1a 64 hash of a text's bytes, as the shipped texts are known by.
std::uint64_t example_text_hash(std::string_view text);
// Whether `text` is a text this program shipped as `file_name` before this
// version: one its user never changed.
bool shipped_before(std::string_view file_name, std::string_view text);

// Brings each example plug-in in `dir` that still holds a text an earlier
// version shipped up to this version's; a file its user changed, or
// removed, stays as it is. Once done for this version's texts, `stamp_file`
// says so, and the next call reads nothing more.
void update_example_plugins(const std::filesystem::path& dir, const std::filesystem::path& stamp_file);

}  // namespace quarnel::service
