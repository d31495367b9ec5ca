#include "service/settings/gui_settings.h"

#include <algorithm>

#include "core/encoding/utf8.h"
#include <spdlog/spdlog.h>

#include "service/data_dir/atomic_file.h"
#include "service/data_dir/data_files.h"

namespace quarnel::service {

GuiSettings GuiSettings::load(const std::filesystem::path& data_dir) {
  std::optional<GuiSettings> read;
  auto got = read_data_file(data_dir / kGuiSettingsFileName, [&read](std::string_view text) -> std::optional<std::string> {
    auto parsed = core::json::read_json<GuiSettings>(text);
    if (!parsed) return parsed.error().to_string();
    read = std::move(*parsed);
    return std::nullopt;
  });
  if (!got) spdlog::warn("{}; the desktop settings start from their defaults", got.error().message);
  return read ? std::move(*read) : GuiSettings{};
}

core::Result<void, ServiceError> GuiSettings::save(const std::filesystem::path& data_dir) const {
  std::error_code ec;
  if (!std::filesystem::is_directory(data_dir, ec)) {
    return core::fail(ServiceError::from_io(std::make_error_code(std::errc::no_such_file_or_directory), data_dir));
  }
  auto text = core::json::write_json_file(*this, core::json::Form::pretty);
  if (!text) return core::fail(ServiceError::invalid_input("gui-settings.json: " + text.error()));
  return write_file_atomic(data_dir / kGuiSettingsFileName, *text);
}

void GuiSettings::add_recent_url(const std::string& url) {
  if (url.empty()) return;
  std::erase(recent_urls, url);
  recent_urls.insert(recent_urls.begin(), url);
  if (recent_urls.size() > kMaxRecentUrls) recent_urls.resize(kMaxRecentUrls);
}

}  // namespace quarnel::service

namespace quarnel::core::json {

using service::GuiSettings;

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
