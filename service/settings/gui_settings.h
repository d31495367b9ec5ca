// GuiSettings: the settings only the desktop program uses, kept as
// gui-settings.json beside settings.json, by the data directory's door for
// its files (data_files.h). Loading never fails: a file that does not read
// is moved aside as gui-settings.json.broken (and logged) and the defaults
// are used; one that cannot be read at all gives the defaults and stays.
// Saving goes through write_file_atomic, synced and private, keeping the
// keys a newer version wrote. Two windows may share the file: a save is a
// locked read-change-write that brings in only the fields this program
// changed, and a file that cannot be read at all is never saved over.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/crawl_config.h"
#include "core/fs/record_file.h"
#include "core/result.h"
#include "service/service_error.h"
#include "service/settings/profiles.h"

namespace quarnel::service {

enum class GuiTheme : std::uint8_t { Light, Dark, System, Custom };

inline constexpr std::size_t kMaxRecentUrls = 10;

struct GuiSettings {
  GuiTheme theme = GuiTheme::System;
  std::optional<std::string> custom_theme_path;
  bool use_system_chrome = true;
  core::CrawlConfig default_config = desktop_default_config();
  std::vector<std::string> recent_urls;  // newest first, at most 10, exact texts unique
  bool autosave = true;
  bool confirm_on_quit = true;
  core::json::Object unknown_keys{};

  // What the file said that the user should hear of (it was kept aside, a
  // value did not read, it cannot be read) goes into `warnings` when given,
  // one sentence each, naming the file; it is logged either way.
  static GuiSettings load(const std::filesystem::path& data_dir, std::vector<std::string>* warnings = nullptr);
  // What one read of the file gave a program that runs on: the record (the
  // defaults when there is no file, or it was kept aside) and the version
  // read, none without a file. A file that cannot be read at all is the
  // error, naming it, for the caller to keep the copy it holds.
  struct FileRead;
  static core::Result<FileRead, ServiceError> read(const std::filesystem::path& data_dir,
                                                   std::vector<std::string>* warnings = nullptr);
  // Writes the file as it is now with each field this record changed from
  // `base` (what was read or last saved) taken over, under the file's lock,
  // and gives what was written. No file (or one moved aside): this record.
  // On failure the system's error and the file (or the missing folder) it
  // concerns; the folder is not created, and a file that cannot be read is
  // left as it is.
  // `stamp`, when given, gets the version written, taken under the lock.
  core::Result<GuiSettings, ServiceError> save_changes(const std::filesystem::path& data_dir,
                                                       const GuiSettings& base,
                                                       std::optional<core::fs::FileStamp>* stamp = nullptr) const;
  // The whole record, under the file's lock; a file that cannot be read is
  // left as it is.
  core::Result<void, ServiceError> save(const std::filesystem::path& data_dir) const;
  // Puts into `to` each field `now` holds other than `base`; the recent URLs
  // one by one, so that another window's stay.
  static void take_changes(GuiSettings& to, const GuiSettings& base, const GuiSettings& now);
  // The same for a crawl configuration, key by key of its stored form at
  // every depth (a field, a threshold, a custom list, a key a newer version
  // wrote): what another window saved in the keys `now` did not change
  // stays in `to`.
  static void take_config_changes(core::CrawlConfig& to, const core::CrawlConfig& base, const core::CrawlConfig& now);

  // A crawl started from `url`: it moves to the front; empty URLs are not kept.
  void add_recent_url(const std::string& url);

  friend bool operator==(const GuiSettings&, const GuiSettings&) = default;
};

struct GuiSettings::FileRead {
  GuiSettings settings;
  std::optional<core::fs::FileStamp> stamp;
  bool found = false;  // false: no file, or one kept aside
};

}  // namespace quarnel::service

namespace quarnel::core::json {
template <>
struct JsonEnum<service::GuiTheme> {
  static constexpr std::array<std::string_view, 4> names = {"Light", "Dark", "System", "Custom"};
};
template <>
struct JsonRecord<service::GuiSettings> {
  static constexpr FloatStyle float_style = FloatStyle::config;
  static constexpr auto unknown_members = &service::GuiSettings::unknown_keys;
  static RecordDesc<service::GuiSettings> describe();
};
}  // namespace quarnel::core::json
