/*
 * Reads and writes the desktop settings file in the data directory, so that several windows can
 * change it without undoing each other's work. Reading and saving share one text reader, which
 * turns the file's text into a record and reports what it had to note on the way. A save with a
 * base record reads the file again, lays the caller's own changes over what it finds and returns
 * the merged record. For this, a caller keeps the record it last read or got back from a save as
 * the base of its next one.
 */
#include "service/settings/gui_settings.h"

#include <algorithm>

#include "core/encoding/utf8.h"
#include "core/json/record_changes.h"
#include <spdlog/spdlog.h>

#include "service/data_dir/atomic_file.h"
#include "service/data_dir/data_files.h"

namespace quarnel::service {

namespace {

// Builds the callback that the data file functions run on the file's text: it returns nothing when
// the text was accepted, or the reason it was not. `read` and `warnings` are held by reference and
// pointer, so both must outlive the callback.
RecordTextReader gui_settings_reader(const std::filesystem::path& path, std::optional<GuiSettings>& read,
                                     std::vector<std::string>* warnings = nullptr) {
  return [&read, path, warnings](std::string_view text) -> std::optional<std::string> {
    std::vector<core::json::KeptField> kept;
    auto parsed = core::json::read_json_file<GuiSettings>(text, &kept);
    if (!parsed) return parsed.error().to_string();
    // Such a field does not fail the read. It is logged and, if the caller asked for warnings,
    // handed over in the same words.
    for (const auto& field : kept) {
      std::string warning = core::fs::kept_value_message(path, field.path, field.reason);
      spdlog::warn("{}", warning);
      if (warnings) warnings->push_back(std::move(warning));
    }
    // Set only after a successful parse; the callers take an empty `read` to mean that no usable
    // record was found.
    read = std::move(*parsed);
    return std::nullopt;
  };
}

}  // namespace

// Never reports a failure as such: an error from read() becomes a warning, and the defaults are
// returned. A caller that must tell the two apart uses read().
GuiSettings GuiSettings::load(const std::filesystem::path& data_dir, std::vector<std::string>* warnings) {
  auto got = read(data_dir, warnings);
  if (!got) {
    spdlog::warn("{}; the desktop settings start from their defaults", got.error().message);
    if (warnings) warnings->push_back(got.error().message);
    return GuiSettings{};
  }
  return std::move(got->settings);
}

core::Result<GuiSettings::FileRead, ServiceError> GuiSettings::read(const std::filesystem::path& data_dir,
                                                                   std::vector<std::string>* warnings) {
  const std::filesystem::path path = data_dir / kGuiSettingsFileName;
  std::optional<GuiSettings> read;
  auto got = read_data_file(path, gui_settings_reader(path, read, warnings));
  if (!got) return core::fail(std::move(got).error());
  if (warnings) warnings->insert(warnings->end(), got->set_aside.begin(), got->set_aside.end());
  FileRead out;
  out.found = read.has_value();
  // Without a record there is no stamp either, even if the file functions returned one, so a stamp
  // always belongs to settings that were really read.
  out.stamp = read ? got->stamp : std::nullopt;
  if (read) out.settings = std::move(*read);
  return out;
}

namespace {

// Under the file's lock: with `base`, the file's record with the fields
// `record` changed from it; without, `record` itself.
core::Result<GuiSettings, ServiceError> write_gui_settings(const std::filesystem::path& data_dir,
                                                           const GuiSettings& record, const GuiSettings* base,
                                                           std::optional<core::fs::FileStamp>* stamp = nullptr) {
  std::error_code ec;
  // The overload with an error code does not throw, so a failed check counts as "no directory".
  // The save is then refused; the data directory is not made here.
  if (!std::filesystem::is_directory(data_dir, ec)) {
    return core::fail(ServiceError::from_io(std::make_error_code(std::errc::no_such_file_or_directory), data_dir));
  }
  const std::filesystem::path path = data_dir / kGuiSettingsFileName;
  std::optional<GuiSettings> read;
  GuiSettings written;
  auto saved = update_data_file(path, gui_settings_reader(path, read),
                                [&](const RecordFileRead&) -> ServiceResult<std::optional<std::string>> {
                                  // The reader has run by now. If it found no record, there is
                                  // nothing to merge into and the caller's record is written
                                  // whole, base or not.
                                  if (read && base) {
                                    written = std::move(*read);
                                    GuiSettings::take_changes(written, *base, record);
                                  } else {
                                    written = record;
                                  }
                                  auto text = core::json::write_json_file(written, core::json::Form::pretty);
                                  if (!text) return core::fail(ServiceError::invalid_input("gui-settings.json: " + text.error()));
                                  return std::optional<std::string>(std::move(*text));
                                });
  if (!saved) return core::fail(std::move(saved).error());
  // Touched only after a successful save, so after a failure the caller still has its earlier
  // stamp.
  if (stamp) *stamp = saved->stamp;
  // Returns what went into the file, which may hold other windows' changes that the caller's
  // record lacks.
  return written;
}

}  // namespace

core::Result<GuiSettings, ServiceError> GuiSettings::save_changes(const std::filesystem::path& data_dir,
                                                                  const GuiSettings& base,
                                                                  std::optional<core::fs::FileStamp>* stamp) const {
  return write_gui_settings(data_dir, *this, &base, stamp);
}

// Replaces the whole record: whatever another window saved meanwhile is overwritten, which
// save_changes avoids.
core::Result<void, ServiceError> GuiSettings::save(const std::filesystem::path& data_dir) const {
  auto saved = write_gui_settings(data_dir, *this, nullptr);
  if (!saved) return core::fail(std::move(saved).error());
  return {};
}

// Copies to `to` what differs between `base` and `now`. If this window changed the theme and
// another one autosave, both survive. A new setting needs its own comparison here; without one,
// save_changes writes the file's old value back.
void GuiSettings::take_changes(GuiSettings& to, const GuiSettings& base, const GuiSettings& now) {
  if (now.theme != base.theme) to.theme = now.theme;
  if (now.custom_theme_path != base.custom_theme_path) to.custom_theme_path = now.custom_theme_path;
  if (now.use_system_chrome != base.use_system_chrome) to.use_system_chrome = now.use_system_chrome;
  take_config_changes(to.default_config, base.default_config, now.default_config);
  if (now.autosave != base.autosave) to.autosave = now.autosave;
  if (now.confirm_on_quit != base.confirm_on_quit) to.confirm_on_quit = now.confirm_on_quit;
  // Returns early, so a setting compared after this line would be skipped whenever the recent
  // addresses are unchanged.
  if (now.recent_urls == base.recent_urls) return;
  const auto index_in = [](const std::vector<std::string>& list, const std::string& url) {
    // An address that is not in the list gives the list's size, which the tests below use as
    // "absent".
    return static_cast<std::size_t>(std::find(list.begin(), list.end(), url) - list.begin());
  };
  // Addresses dropped here are removed from the file's list as well; those another window added
  // are not in `base` and stay.
  for (const std::string& url : base.recent_urls) {
    if (index_in(now.recent_urls, url) == now.recent_urls.size()) std::erase(to.recent_urls, url);
  }
  // Added or moved to the front here: put in front again, the oldest first.
  for (std::size_t i = now.recent_urls.size(); i-- > 0;) {
    const std::string& url = now.recent_urls[i];
    const std::size_t was = index_in(base.recent_urls, url);
    // With base [a, b, c] and now [c, a, b], only c stands nearer the front than before, so a file
    // holding [x, a, b, c] becomes [c, x, a, b].
    if (was == base.recent_urls.size() || was > i) to.add_recent_url(url);
  }
}

void GuiSettings::take_config_changes(core::CrawlConfig& to, const core::CrawlConfig& base,
                                      const core::CrawlConfig& now) {
  // Key by key at every depth: two windows changing two thresholds both
  // stay. Without a stored form to go by, the change is taken whole.
  if (!core::json::take_record_changes(to, base, now)) to = now;
}

void GuiSettings::add_recent_url(const std::string& url) {
  if (url.empty()) return;
  // Removing the address first keeps it in the list once; adding a known one just moves it to the
  // front. The oldest entries fall off the end when the list grows past its limit.
  std::erase(recent_urls, url);
  recent_urls.insert(recent_urls.begin(), url);
  if (recent_urls.size() > kMaxRecentUrls) recent_urls.resize(kMaxRecentUrls);
}

}  // namespace quarnel::service

namespace quarnel::core::json {

using service::GuiSettings;

// The quoted names are the keys in the file, so changing one loses that setting from files already
// saved. A member left out of this list is not stored at all.
RecordDesc<GuiSettings> JsonRecord<GuiSettings>::describe() {
  return {"GuiSettings",
          {field<&GuiSettings::theme>("theme").defaulted(),
           field<&GuiSettings::custom_theme_path>("custom_theme_path"),
           field<&GuiSettings::use_system_chrome>("use_system_chrome").defaulted(),
           field<&GuiSettings::default_config>("default_config").defaulted(),
           field<&GuiSettings::recent_urls>("recent_urls").defaulted(),
           field<&GuiSettings::autosave>("autosave").defaulted(),
           field<&GuiSettings::confirm_on_quit>("confirm_on_quit").defaulted()}};
}

}  // namespace quarnel::core::json
