// Times as the console program shows them: RFC 3339 in UTC for JSON (a
// fraction only when there is one, with 3, 6 or 9 digits as it needs), and
// "%Y-%m-%d %H:%M" in UTC for tables.
#pragma once

#include <string>
#include <string_view>

#include "core/json/json.h"
#include "core/records/timestamp.h"

namespace quarnel::cli {

std::string json_time(core::Timestamp t);
std::string table_time(core::Timestamp t);

// A JSON string holding json_time; read back with any RFC 3339 form.
struct UtcTimeCodec {
  using value_type = core::Timestamp;
  static constexpr std::string_view expecting = "an RFC 3339 date-time";
  static bool read(core::json::TextReader& in, core::Timestamp& out) {
    std::string text;
    if (!core::json::StringCodec::read(in, text)) return false;
    return convert(in, text, out);
  }
  static bool read(core::json::ValueReader& in, const core::json::Value& v, core::Timestamp& out) {
    std::string text;
    if (!core::json::StringCodec::read(in, v, text)) return false;
    return convert(in, text, out);
  }
  static void write(core::json::Writer& out, const core::Timestamp& t) { out.string(json_time(t)); }

 private:
  template <class In>
  static bool convert(In& in, const std::string& text, core::Timestamp& out) {
    auto parsed = core::parse_rfc3339(text);
    if (!parsed) return in.fail(core::json::invalid_value(core::json::found_string(text), expecting));
    out = *parsed;
    return true;
  }
};

}  // namespace quarnel::cli
