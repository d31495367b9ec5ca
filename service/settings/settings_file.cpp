#include "service/settings/settings_file.h"

#include <functional>
#include <string>

#include <spdlog/spdlog.h>

#include "core/fs/typed_path.h"

#include "service/data_dir/atomic_file.h"
#include "service/data_dir/data_files.h"
#include "service/data_dir/saved_data_dir.h"
#include "service/mirror/mirror_paths.h"

namespace quarnel::service {

namespace fs = std::filesystem;

std::filesystem::path settings_path(const std::filesystem::path& data_dir) {
  return data_dir / kSettingsFileName;
}

namespace {

// The paths of the settings, each as `convert` gives it: its folders and
// files, the recent crawls and those of the schedules (their downloads'
// folders, exports, imports and last outputs).
void convert_paths(Settings& settings, const std::function<fs::path(const fs::path&)>& convert,
                   const std::function<void(mirror::MirrorOptions&)>& convert_mirror) {
  const auto text = [&](std::string& path) { path = convert(fs::path(path)).string(); };
  const auto optional = [&](std::optional<std::string>& path) {
    if (path) text(*path);
  };
  optional(settings.chromium_dir);
  optional(settings.mcp.import_dir);
  optional(settings.cli_path);
  if (auto* custom = std::get_if<std::string>(&settings.theme)) text(*custom);
  for (std::string& crawl : settings.recent_crawls) text(crawl);
  for (Schedule& schedule : settings.schedules) {
    if (auto* download = std::get_if<MirrorAction>(&schedule.action)) convert_mirror(download->options);
    for (core::ExportSpec& out : schedule.exports) text(out.dir);
    for (ScheduleImport& import : schedule.imports) text(import.file);
    if (schedule.last_result) {
      for (std::string& output : schedule.last_result->outputs) text(output);
    }
  }
}

// The paths are kept in full, with the data directory they were saved in
// beside them (saved_data_dir.h).
Settings as_stored(Settings settings, const fs::path& data_dir) {
  const core::fs::DataDirPlace place = core::fs::data_dir_place(data_dir);
  if (put_saved_data_dir(settings.unknown_keys, place)) return settings;
  const auto kept = [&](const fs::path& path) { return core::fs::stored_in_data_dir(path, place); };
  convert_paths(settings, kept, [&](mirror::MirrorOptions& options) { convert_mirror_paths(options, kept); });
  return settings;
}

// A path inside the data directory the file was saved in names the same
// file inside the one that holds it now, so that a copy of the folder names
// its own files.
void read_paths(Settings& settings, const fs::path& data_dir) {
  const std::optional<core::fs::DataDirPlace> saved_in = take_saved_data_dir(settings.unknown_keys);
  const auto read = [&](const fs::path& path) { return read_saved_path(path, saved_in, data_dir); };
  const std::vector<std::string> stored = settings.recent_crawls;
  convert_paths(settings, read, [&](mirror::MirrorOptions& options) { convert_mirror_paths(options, read); });
  // A recent crawl is named by its canonical path, also when the data
  // directory is reached through a link.
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] == settings.recent_crawls[i]) continue;
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(settings.recent_crawls[i], ec);
    if (!ec) settings.recent_crawls[i] = canonical.string();
  }
}

RecordTextReader settings_reader(std::optional<Settings>& out, const fs::path& data_dir) {
  return [&out, data_dir](std::string_view text) -> std::optional<std::string> {
    auto read = read_settings(text);
    if (!read) return std::move(read).error();
    read_paths(*read, data_dir);
    out = std::move(*read);
    return std::nullopt;
  };
}

}  // namespace

std::optional<std::string> settings_file_problem(const std::filesystem::path& data_dir) {
  const std::filesystem::path path = settings_path(data_dir);
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  if (ec || !std::filesystem::exists(status)) return std::nullopt;
  // Read as every reading of the file reads it (a FIFO is refused, not
  // waited on); whatever text it holds is no problem of this kind.
  const auto any_text = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
  auto read = core::fs::read_record_file(path, any_text, core::fs::LockHeld::no, core::fs::RefusedFile::leave);
  if (!read) return std::move(read).error().message;
  // A link that leads nowhere.
  if (!read->found) return core::fs::unreadable_message(path, std::make_error_code(std::errc::no_such_file_or_directory));
  return std::nullopt;
}

std::vector<std::string> settings_warnings(const std::filesystem::path& data_dir, const Settings& settings) {
  std::vector<std::string> out;
  const std::filesystem::path file = settings_path(data_dir);
  for (const core::json::UnreadRecord& unread : settings.unread_schedules) {
    std::string name;
    if (unread.value.is_object()) {
      if (const auto* id = unread.value.as_object().find("id"); id && id->is_string()) {
        name = " '" + id->as_string() + "'";
      }
    }
    out.push_back(file.string() + ": a schedule" + name + " is invalid (" + unread.reason +
                  "); it is kept in the file as it is and does not run");
  }
  for (const core::json::KeptField& kept : settings.kept_fields) {
    // In a schedule's own configuration no default stands in: the schedule
    // does not run (refuse_kept_schedule_values).
    const std::string_view path = kept.path;
    const bool in_schedule_config =
        path.starts_with("schedules[") &&
        (path.find("].action.crawl.config.") != std::string_view::npos ||
         path.find("].action.mirror.") != std::string_view::npos);
    if (in_schedule_config) {
      out.push_back(file.string() + ": " + kept.path + " is invalid (" + kept.reason + "); " +
                    std::string(kKeptScheduleValueEnd));
    } else {
      out.push_back(core::fs::kept_value_message(file, kept.path, kept.reason));
    }
  }
  return out;
}

void report_settings_warnings(const std::filesystem::path& data_dir, const Settings& settings) {
  for (const std::string& warning : settings_warnings(data_dir, settings)) spdlog::warn("{}", warning);
}

bool settings_warnings_changed(const Settings& before, const Settings& now) {
  return before.unread_schedules != now.unread_schedules || before.kept_fields != now.kept_fields;
}

Settings load_settings(const std::filesystem::path& data_dir, std::vector<std::string>* set_aside,
                       std::optional<core::fs::FileStamp>* stamp) {
  std::optional<Settings> read;
  // A file that cannot be read at all gives the defaults and stays: the
  // console's gate names it (settings_file_problem) and no change saves
  // over it.
  auto got = read_data_file(settings_path(data_dir), settings_reader(read, data_dir));
  if (got && set_aside) set_aside->insert(set_aside->end(), got->set_aside.begin(), got->set_aside.end());
  if (stamp) *stamp = got ? got->stamp : std::nullopt;
  Settings settings = read ? std::move(*read) : Settings{};
  report_settings_warnings(data_dir, settings);
  settings.data_dir = data_dir.string();
  return settings;
}

std::optional<Settings> try_read_settings(const std::filesystem::path& data_dir) {
  auto bytes = read_whole_file(settings_path(data_dir));
  if (!bytes) return std::nullopt;
  auto read = read_settings(*bytes);
  if (!read) return std::nullopt;
  read_paths(*read, data_dir);
  read->data_dir = data_dir.string();
  return std::move(*read);
}

ServiceResult<std::optional<Settings>> read_settings_file(const std::filesystem::path& data_dir,
                                                          core::fs::LockHeld held,
                                                          std::optional<core::fs::FileStamp>* stamp,
                                                          std::vector<std::string>* set_aside) {
  std::optional<Settings> read;
  auto got = read_data_file(settings_path(data_dir), settings_reader(read, data_dir), held);
  if (!got) return core::fail(std::move(got).error());
  if (stamp) *stamp = got->stamp;
  if (set_aside) set_aside->insert(set_aside->end(), got->set_aside.begin(), got->set_aside.end());
  if (read) read->data_dir = data_dir.string();
  return read;
}

ServiceResult<void> save_settings(const std::filesystem::path& data_dir, const Settings& settings) {
  auto text = write_settings(as_stored(settings, data_dir));
  if (!text) return core::fail(std::move(text).error());
  return write_data_file(settings_path(data_dir), *text);
}

std::optional<core::fs::FileStamp> settings_stamp(const std::filesystem::path& data_dir) {
  return core::fs::file_stamp(settings_path(data_dir));
}

ServiceResult<std::optional<SettingsFileLock>> lock_settings(const std::filesystem::path& data_dir) {
  auto lock = core::fs::lock_record_file(settings_path(data_dir));
  if (!lock) {
    if (core::fs::lock_timed_out(lock.error())) return core::fail(data_file_error(lock.error(), settings_path(data_dir)));
    return std::optional<SettingsFileLock>();
  }
  return std::optional<SettingsFileLock>(std::move(*lock));
}

}  // namespace quarnel::service
