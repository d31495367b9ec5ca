/*
 * Settles the data folder in layers: resolve_data_dir hands over to default_data_dir, which builds
 * on config_dir and in turn on user_config_base. An error from a lower layer is passed up
 * unchanged. Nothing is cached, so a later call sees a changed environment or pointer file, and no
 * folder is created here.
 */
#include "service/data_dir/data_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/fs/home_folder.h"
#include "core/encoding/utf8.h"
#include "core/text/unicode.h"
#include "service/data_dir/atomic_file.h"

namespace quarnel::service {

const char* const kNoHomeMessage = "cannot find the home directory";
const char* const kNoConfigDirMessage =
    "cannot find the home directory for the configuration folder: set HOME, or name the data "
    "folder with QUARNEL_DATA_DIR";

namespace {

// A file that cannot be read, is not UTF-8 or holds just white space gives no value, so the caller
// carries on as if there were no pointer.
std::optional<std::filesystem::path> read_pointer(const std::filesystem::path& pointer) {
  auto bytes = read_whole_file(pointer);
  if (!bytes || !core::is_valid_utf8(*bytes)) return std::nullopt;
  std::string_view trimmed = core::text::trim_white_space(*bytes);
  if (trimmed.empty()) return std::nullopt;
  return std::filesystem::path(std::string(trimmed));
}

std::vector<std::filesystem::path> components(const std::filesystem::path& p) {
  std::vector<std::filesystem::path> out;
  for (const auto& part : p) {
    // A trailing separator yields an empty last part; dropping it makes "/a/b/" equal "/a/b".
    if (!part.empty()) out.push_back(part);
  }
  return out;
}

}  // namespace

ServiceResult<std::filesystem::path> home_dir() {
  if (auto home = core::fs::home_folder()) return *home;
  return core::fail(ServiceError::internal(kNoHomeMessage));
}

ServiceResult<std::filesystem::path> user_config_base() {
  if (auto xdg = core::fs::absolute_env_path("XDG_CONFIG_HOME")) return *xdg;
  if (auto home = core::fs::home_folder()) return *home / ".config";
  return core::fail(ServiceError::config(kNoConfigDirMessage));
}

ServiceResult<std::filesystem::path> config_dir() {
  auto base = user_config_base();
  if (!base) return core::fail(std::move(base).error());
  return *base / "Quarnel";
}

ServiceResult<std::filesystem::path> data_dir_pointer_path() {
  auto dir = config_dir();
  if (!dir) return core::fail(std::move(dir).error());
  return *dir / "data_dir.txt";
}

ServiceResult<std::filesystem::path> default_data_dir() {
  auto dir = config_dir();
  if (!dir) return core::fail(std::move(dir).error());
  const std::filesystem::path pointer = *dir / "data_dir.txt";
  if (auto pointed = read_pointer(pointer)) {
    // Kept relative (by an older version), it would name another folder to
    // each program, by the folder that program started in.
    if (pointed->is_relative()) {
      return core::fail(ServiceError::config(pointer.string() + " names the data folder " + pointed->string() +
                                             ", which is not a full path: write the full path there, or name the "
                                             "folder with " + kDataDirVariable));
    }
    return *pointed;
  }
  return *dir;
}

ServiceResult<std::filesystem::path> resolve_data_dir() {
  // Used as given: blanks count as a value, nothing is checked.
  const char* value = std::getenv(kDataDirVariable);
  // An empty variable counts as unset. Unlike a path in the pointer file, a relative one is
  // accepted here.
  if (value != nullptr && *value != '\0') return std::filesystem::path(value);
  return default_data_dir();
}

// Compares the text of the paths without touching the disk: a link differs from its target, and
// "/a/./b" from "/a/b".
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return components(a) == components(b);
}

}  // namespace quarnel::service
