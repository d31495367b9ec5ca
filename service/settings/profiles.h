// Crawl profiles: named crawl configurations, one file "{name}.json" each in
// the data directory's profiles folder, beside four built-in profiles that are
// compiled in and can be neither overwritten nor deleted.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/crawl_config.h"
#include "core/json/json.h"
#include "core/records/timestamp.h"
#include "service/service_error.h"

namespace quarnel::service {

inline constexpr std::array<std::string_view, 4> kBuiltinProfileNames = {
    "Quick audit", "JavaScript-heavy site", "E-commerce", "Large site"};

inline constexpr const char* kProfileNameRule =
    "profile names may contain letters, digits, spaces and _ - . ( ) (max 80 characters, no leading dot)";

struct ProfileInfo {
  std::string name;
  std::optional<core::Timestamp> modified;  // the file's last write; none for built-in ones
  bool is_default = false;
  bool builtin = false;
  friend bool operator==(const ProfileInfo&, const ProfileInfo&) = default;
};

// The name trimmed of white space; 1 to 80 bytes, no leading dot, only
// Unicode letters and digits, spaces and _ - . ( ).
ServiceResult<std::string> check_profile_name(std::string_view name);

// The built-in profile whose name equals `name` after trimming and full
// lower-casing of both sides.
std::optional<core::CrawlConfig> builtin_profile(std::string_view name);
// Its fixed spelling.
std::optional<std::string_view> builtin_profile_name(std::string_view name);

// The desktop program's starting configuration: the defaults with store_html.
core::CrawlConfig desktop_default_config();

}  // namespace quarnel::service

namespace quarnel::core::json {

template <>
struct JsonRecord<service::ProfileInfo> {
  static RecordDesc<service::ProfileInfo> describe();
};

}  // namespace quarnel::core::json
