// The records of the mirror state file ".quarnel-mirror.json" and its
// writer. The file is one compact JSON object on one line with every key
// always present, replaced through ".quarnel-mirror.json.tmp" and a rename,
// so a reader sees the previous snapshot or the new one, whole. It is
// written beneath the output folder without following a link out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/core_error.h"
#include "core/fs/confined_folder.h"
#include "core/json/json.h"
#include "core/result.h"
#include "mirror/file_kind.h"

namespace quarnel::mirror {

// Link flags of FileEntry::links.
inline constexpr std::uint8_t kLinkRequisite = 1;
inline constexpr std::uint8_t kLinkRelative = 2;

struct FileEntry {
  std::string url;
  std::string path;  // local path, '/'-separated
  FileKind kind = FileKind::other;
  std::optional<std::string> content_type;
  std::optional<std::string> charset;
  std::optional<std::string> etag;
  std::optional<std::string> last_modified;
  std::optional<std::uint64_t> remote_size;
  std::uint64_t size = 0;
  bool converted = false;
  std::vector<std::pair<std::string, std::uint8_t>> links;  // URL key, flags
  bool nofollow = false;
  friend bool operator==(const FileEntry&, const FileEntry&) = default;
};

struct Item {
  std::string url;
  std::uint32_t depth = 0;
  bool requisite = false;
  std::optional<std::string> referer;
  bool traversal_only = false;
  bool seed = false;
  // The encoding the referer was read in: a style sheet that declares none
  // is read in it. None in a state file written before it was kept.
  std::optional<std::string> referer_charset;
  friend bool operator==(const Item&, const Item&) = default;
};

struct State {
  std::uint32_t version = 1;
  bool finished = false;
  std::vector<std::string> seeds;
  std::vector<FileEntry> files;
  std::map<std::string, std::string> redirects;  // URL key -> target, by key bytes
  std::vector<Item> queue;
  std::vector<std::string> seen;
  std::uint64_t bytes_downloaded = 0;
  friend bool operator==(const State&, const State&) = default;
};

// Appends a member holding a list of texts to the object being written.
void write_string_list_field(core::json::Writer& out, std::string_view key,
                             const std::vector<std::string>& values);

// The state as the file holds it: compact, keys in declaration order.
std::string state_json(const State& state);

// Writes the snapshot to ".quarnel-mirror.json" in the output folder through
// ".quarnel-mirror.json.tmp". Errors: io, with the temporary file left
// behind and the previous state file untouched.
core::Result<void, core::CoreError> write_state_json(const State& state,
                                                     const core::fs::ConfinedFolder& folder);
core::Result<void, core::CoreError> write_state_json(const State& state,
                                                     const std::filesystem::path& folder);

}  // namespace quarnel::mirror

namespace quarnel::core::json {
template <>
struct JsonRecord<mirror::FileEntry> {
  static RecordDesc<mirror::FileEntry> describe();
};
template <>
struct JsonRecord<mirror::Item> {
  static RecordDesc<mirror::Item> describe();
};
template <>
struct JsonRecord<mirror::State> {
  static RecordDesc<mirror::State> describe();
};
}  // namespace quarnel::core::json
