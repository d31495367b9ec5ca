// The instants of the service's records (schedules, mirror jobs): RFC 3339
// in UTC with "Z", the fraction written only when there is one, with as few
// of 3, 6 or 9 digits as carry it; any RFC 3339 offset is read.
#pragma once

#include <string>
#include <string_view>

#include "core/json/json.h"
#include "core/records/timestamp.h"

namespace quarnel::service {

std::string format_utc_instant(core::Timestamp t);

struct UtcInstantCodec {
  using value_type = core::Timestamp;
  static constexpr std::string_view expecting = "an RFC 3339 date-time";
  static bool read(core::json::TextReader& in, core::Timestamp& out);
  static bool read(core::json::ValueReader& in, const core::json::Value& v, core::Timestamp& out);
  static void write(core::json::Writer& out, const core::Timestamp& value);
};

}  // namespace quarnel::service
