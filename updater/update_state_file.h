// "update-state.json" in the data directory: whether automatic checks run,
// when the last check ended, the version whose installer is staged and the
// failed checks since the last good one. With a staged version it also
// records the installer's length and SHA-256, which start-up checks before
// it runs the installer. A file of records of the data directory
// (core/fs/record_file.h): a file that does not read is moved aside as
// update-state.json.broken and logged, keys this version does not know are
// written back, as are values of its own keys it cannot read (the key
// taking its default meanwhile), and it is written durably and owner-only (a temporary file
// forced to disk, then renamed over it); a failed write is ignored, since
// the updater keeps its state in memory and writes it again next time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/set_aside.h"
#include "core/json/value.h"
#include "core/result.h"
#include "updater/staged_installer.h"

namespace quarnel::updater {

inline constexpr std::string_view kStateFileName = "update-state.json";

struct Persisted {
  bool auto_check = true;
  std::uint64_t last_check_unix = 0;  // 0: never checked
  std::optional<std::string> staged_version{};
  std::uint8_t failed_attempts = 0;
  std::uint64_t staged_size = 0;  // 0: not recorded
  std::optional<std::string> staged_sha256{};
  // The keys of the file this version does not know, written back as read,
  // and the values of its own keys it cannot read (a newer version's), each
  // written back in its key's place while the field keeps the value it
  // takes when absent.
  core::json::Object unknown_keys{};
  // Those values, as read: one for each.
  std::vector<core::json::KeptField> kept_fields{};
  friend bool operator==(const Persisted&, const Persisted&) = default;
};

// The staged installer the state records in full, or none.
std::optional<StagedInstaller> staged_installer(const Persisted& state);
void record_staged_installer(Persisted& state, const std::optional<StagedInstaller>& staged);

// An absent key takes false, 0, null and 0, and so does a key whose value
// is of another type (or failed_attempts above 255), that value kept; a
// repeated key, trailing text or no object at all: the reason.
core::Result<Persisted, std::string> read_persisted_text(std::string_view bytes);
std::optional<Persisted> read_persisted(std::string_view bytes);
// The file's values, or the defaults (auto on, nothing else) when it cannot
// be read or parsed.
Persisted load_update_state(const std::filesystem::path& data_dir);
// The four keys in their order, then "staged_size" and "staged_sha256"
// when a version is staged, then the unknown keys; pretty-printed, no final
// line break.
std::string persisted_text(const Persisted& state);
// Both write under the file's lock and leave a file that cannot be read as
// it is; the system's error when the file could not be written (the old one
// stays). This one writes `state` whole.
std::error_code save_update_state(const std::filesystem::path& data_dir, const Persisted& state);
// This one writes the file as it is now with the values `now` changed from
// `base` (what this program read or last wrote), so that what another
// program saved meanwhile stays; gives what it wrote.
core::Result<Persisted, std::error_code> save_update_state_changes(const std::filesystem::path& data_dir,
                                                                   const Persisted& base, const Persisted& now);

}  // namespace quarnel::updater
