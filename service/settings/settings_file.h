// settings.json on disk, kept by the data directory's door for its files
// (service/data_dir/data_files.h): read whole at opening and under the lock
// of every change, a text that does not read moved aside as
// settings.json.broken (never replacing an older copy), a file that cannot
// be read at all left in place and never saved over, written through
// write_data_file (a symbolic link stays a link), and the exclusive lock on settings.lock that makes the
// read-modify-write sequences of two processes one at a time.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/fs/record_file.h"
#include "service/service_error.h"
#include "service/settings/settings.h"

namespace quarnel::service {

std::filesystem::path settings_path(const std::filesystem::path& data_dir);

// Never fails; never writes settings.json (it may move a bad one aside, and
// then puts the sentence saying so into `set_aside` when given). `data_dir`
// of the record is the folder read from.
// `stamp`, when given, gets the version read (none without a file).
Settings load_settings(const std::filesystem::path& data_dir, std::vector<std::string>* set_aside = nullptr,
                       std::optional<core::fs::FileStamp>* stamp = nullptr);
// What keeps an existing settings.json from being read ("... is a folder,
// not a file", the system's error); none when it reads or is missing. The
// opening then goes on with the defaults, which callers must not present as
// the user's choice.
std::optional<std::string> settings_file_problem(const std::filesystem::path& data_dir);
// None for a missing, unreadable or unparsable file; no side effects.
std::optional<Settings> try_read_settings(const std::filesystem::path& data_dir);
// The file as a change or a refresh meets it: none when there is none (or
// it did not read and was moved aside, which is logged); the error of a
// file that cannot be read at all, which nothing may save over.
// `stamp`, when given, gets the version read; `set_aside`, when given, the
// sentence of a file moved aside.
ServiceResult<std::optional<Settings>> read_settings_file(const std::filesystem::path& data_dir,
                                                          core::fs::LockHeld held,
                                                          std::optional<core::fs::FileStamp>* stamp = nullptr,
                                                          std::vector<std::string>* set_aside = nullptr);
ServiceResult<void> save_settings(const std::filesystem::path& data_dir, const Settings& settings);

// The version of settings.json on disk now: every save is a new file, so a
// stamp unlike the one last seen (inode, size, modification time to the
// nanosecond) tells a change, also two saves within one tick of the clock.
std::optional<core::fs::FileStamp> settings_stamp(const std::filesystem::path& data_dir);

// What of the file read from did not read but is kept in it: each schedule
// that did not read, named, and each value kept in its field's place, one
// sentence each, naming the file.
std::vector<std::string> settings_warnings(const std::filesystem::path& data_dir, const Settings& settings);
// Logs them.
void report_settings_warnings(const std::filesystem::path& data_dir, const Settings& settings);
// Whether `now` holds other such warnings than `before` (a re-read tells
// only what is new).
bool settings_warnings_changed(const Settings& before, const Settings& now);

// A held exclusive lock on settings.lock; closing the file releases it.
using SettingsFileLock = core::fs::RecordFileLock;

// Waits for other holders up to core::fs::kRecordLockWait; none when the
// file cannot be opened or locked (the caller goes on with its in-process
// lock only); an I/O error naming settings.lock when the wait ran out.
ServiceResult<std::optional<SettingsFileLock>> lock_settings(const std::filesystem::path& data_dir);

}  // namespace quarnel::service
