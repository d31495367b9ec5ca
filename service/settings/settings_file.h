// settings.json on disk: reading it at opening (a text that does not parse is
// moved aside as settings.json.broken and the defaults are used), writing it
// through write_file_atomic, and the exclusive lock on settings.lock that
// makes the read-modify-write sequences of two processes one at a time.
#pragma once

#include <filesystem>
#include <optional>

#include "service/service_error.h"
#include "service/settings/settings.h"

namespace quarnel::service {

std::filesystem::path settings_path(const std::filesystem::path& data_dir);

// Never fails; never writes settings.json. `data_dir` of the record is the
// folder read from.
Settings load_settings(const std::filesystem::path& data_dir);
// What keeps an existing settings.json from being read ("... is a folder,
// not a file", the system's error); none when it reads or is missing. The
// opening then goes on with the defaults, which callers must not present as
// the user's choice.
std::optional<std::string> settings_file_problem(const std::filesystem::path& data_dir);
// None for a missing, unreadable or unparsable file; no side effects.
std::optional<Settings> try_read_settings(const std::filesystem::path& data_dir);
ServiceResult<void> save_settings(const std::filesystem::path& data_dir, const Settings& settings);

std::optional<std::filesystem::file_time_type> settings_modified_time(
    const std::filesystem::path& data_dir);

// A held exclusive lock on settings.lock; closing the file releases it.
class SettingsFileLock {
 public:
  explicit SettingsFileLock(int fd) : fd_(fd) {}
  SettingsFileLock(SettingsFileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  SettingsFileLock& operator=(SettingsFileLock&&) = delete;
  SettingsFileLock(const SettingsFileLock&) = delete;
  ~SettingsFileLock();

 private:
  int fd_;
};

// Waits for other holders without a limit; none when the file cannot be
// opened or locked (the caller goes on with its in-process lock only).
std::optional<SettingsFileLock> lock_settings(const std::filesystem::path& data_dir);

}  // namespace quarnel::service
