// A time in the JSON records the front ends write: RFC 3339 in UTC, with a
// fraction only when there is one (3, 6 or 9 digits, as it needs); read back
// from any RFC 3339 form.
#pragma once

#include <string>
#include <string_view>

#include "core/json/json.h"
#include "core/records/timestamp.h"

namespace quarnel::core {

std::string json_time(Timestamp t);

struct UtcTimeCodec {
  using value_type = Timestamp;
  static constexpr std::string_view expecting = "an RFC 3339 date-time";
  static bool read(json::TextReader& in, Timestamp& out) {
    std::string text;
    if (!json::StringCodec::read(in, text)) return false;
    return convert(in, text, out);
  }
  static bool read(json::ValueReader& in, const json::Value& v, Timestamp& out) {
    std::string text;
    if (!json::StringCodec::read(in, v, text)) return false;
    return convert(in, text, out);
  }
  static void write(json::Writer& out, const Timestamp& t) { out.string(json_time(t)); }

 private:
  template <class In>
  static bool convert(In& in, const std::string& text, Timestamp& out) {
    auto parsed = parse_rfc3339(text);
    if (!parsed) return in.fail(json::invalid_value(json::found_string(text), expecting));
    out = *parsed;
    return true;
  }
};

}  // namespace quarnel::core
