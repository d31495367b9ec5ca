#include "service/settings/settings_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include <spdlog/spdlog.h>

#include "service/data_dir/atomic_file.h"

namespace quarnel::service {

std::filesystem::path settings_path(const std::filesystem::path& data_dir) {
  return data_dir / "settings.json";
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
      std::error_code ignored;
      std::filesystem::rename(path, data_dir / "settings.json.broken", ignored);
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
