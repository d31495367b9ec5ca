// The files of records a data directory holds, and the one way the service
// reads, writes and shares them (core/fs/record_file.h says the rules): read
// whole; a file that does not read kept as NAME.broken and reported; a file
// that cannot be read at all left alone and never saved over; written
// through core::fs::write_record_file, owner-only; a file that more than one process
// may change changed under its lock, re-read under it.
//
// The files: settings.json (with settings.lock; the schedules and the recent
// crawls live in it), gui-settings.json (the desktop's own, with its recent
// URLs), mirrors.json (with mirrors.lock), cookies.json (with cookies.lock),
// update-state.json, plugin-state/ID.state.json (with ID.state.lock)
// for each plug-in, and profiles/NAME.json (with NAME.lock) for each saved
// crawl profile, which a reader leaves in place when it does not read.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/fs/record_file.h"
#include "service/service_error.h"

namespace quarnel::service {

inline constexpr unsigned kDataFileMode = 0600;

inline constexpr const char* kSettingsFileName = "settings.json";
inline constexpr const char* kGuiSettingsFileName = "gui-settings.json";
inline constexpr const char* kMirrorJobsFileName = "mirrors.json";
inline constexpr const char* kCookieJarFileName = "cookies.json";
inline constexpr const char* kPluginStateFolderName = "plugin-state";

using core::fs::LockHeld;
using core::fs::RecordFileRead;
using core::fs::RefusedFile;
using core::fs::RecordTextReader;

// The service's error for a core file error: I/O, the message as it is
// (it names the file), the system's error kept.
ServiceError data_file_error(const core::CoreError& error, const std::filesystem::path& path);

ServiceResult<RecordFileRead> read_data_file(const std::filesystem::path& path, const RecordTextReader& read,
                                             LockHeld held = LockHeld::no,
                                             RefusedFile refused = RefusedFile::move_aside);

// Replaces the file with `text`, owner-only, through core::fs::write_record_file; a
// file that is a symbolic link stays one, the file it leads to replaced
// (core::fs::record_write_target). For a change that holds the file's lock
// or a file no other process changes.
ServiceResult<void> write_data_file(const std::filesystem::path& path, std::string_view text);

// What a change decides, given the file as read under the lock: the text to
// write, or none to leave the file as it is.
using DataFileChange = std::function<ServiceResult<std::optional<std::string>>(const RecordFileRead& read)>;

// The locked read-change-write of a file several processes change; without
// a lock (a read-only folder) the change runs alone.
ServiceResult<RecordFileRead> update_data_file(const std::filesystem::path& path, const RecordTextReader& read,
                                               const DataFileChange& change,
                                               RefusedFile refused = RefusedFile::move_aside);

// Removes the file with the copies of it that were moved aside; a missing
// one is no error. Its lock file stays, for whoever holds it.
ServiceResult<void> remove_data_file(const std::filesystem::path& path);

// Removes everything in `folder` but the lock files (NAME.lock) of the
// files of records there, which other programs may hold, and the folder
// too when it keeps none; a missing folder is no error.
ServiceResult<void> remove_folder_keeping_locks(const std::filesystem::path& folder);

}  // namespace quarnel::service
