#include "service/settings/settings_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <spdlog/spdlog.h>

#include "service/data_dir/atomic_file.h"

namespace quarnel::service {

std::filesystem::path settings_path(const std::filesystem::path& data_dir) {
  return data_dir / "settings.json";
}

namespace {

// The last unparsable file keeps the name settings.json.broken; the one it
// replaces moves on to the first free settings.json.broken.N, so that no
// broken copy (the user's only record of those settings) is lost.
void move_aside(const std::filesystem::path& data_dir) {
  namespace fs = std::filesystem;
  const fs::path broken = data_dir / "settings.json.broken";
  std::error_code ec;
  if (fs::exists(fs::symlink_status(broken, ec))) {
    for (int n = 1; n < 10000; ++n) {
      const fs::path older = data_dir / ("settings.json.broken." + std::to_string(n));
      if (fs::exists(fs::symlink_status(older, ec))) continue;
      fs::rename(broken, older, ec);
      break;
    }
  }
  fs::rename(settings_path(data_dir), broken, ec);
}

}  // namespace

std::optional<std::string> settings_file_problem(const std::filesystem::path& data_dir) {
  const std::filesystem::path path = settings_path(data_dir);
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  if (ec || !std::filesystem::exists(status)) return std::nullopt;
  if (std::filesystem::is_directory(std::filesystem::status(path, ec))) {
    return path.string() + " is a folder, not a file";
  }
  auto bytes = read_whole_file(path);
  if (bytes) return std::nullopt;
  return path.string() + " cannot be read: " + bytes.error().message;
}

Settings load_settings(const std::filesystem::path& data_dir) {
  const std::filesystem::path path = settings_path(data_dir);
  Settings settings;
  if (auto bytes = read_whole_file(path)) {
    auto read = read_settings(*bytes);
    if (read) {
      settings = std::move(*read);
    } else {
      spdlog::warn("settings file {} is invalid ({}); using defaults", path.string(), read.error());
      move_aside(data_dir);
    }
  }
  settings.data_dir = data_dir.string();
  return settings;
}

std::optional<Settings> try_read_settings(const std::filesystem::path& data_dir) {
  auto bytes = read_whole_file(settings_path(data_dir));
  if (!bytes) return std::nullopt;
  auto read = read_settings(*bytes);
  if (!read) return std::nullopt;
  read->data_dir = data_dir.string();
  return std::move(*read);
}

ServiceResult<void> save_settings(const std::filesystem::path& data_dir, const Settings& settings) {
  auto text = write_settings(settings);
  if (!text) return core::fail(std::move(text).error());
  return write_file_atomic(settings_path(data_dir), *text);
}

std::optional<std::filesystem::file_time_type> settings_modified_time(
    const std::filesystem::path& data_dir) {
  std::error_code ec;
  auto time = std::filesystem::last_write_time(settings_path(data_dir), ec);
  if (ec) return std::nullopt;
  return time;
}

SettingsFileLock::~SettingsFileLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<SettingsFileLock> lock_settings(const std::filesystem::path& data_dir) {
  const std::filesystem::path path = data_dir / "settings.lock";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  SettingsFileLock lock(fd);
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return std::nullopt;
  }
  return lock;
}

}  // namespace quarnel::service
