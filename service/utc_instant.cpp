/*
 * Writes timestamps with the shortest fraction that loses nothing and reads them back; both read()
 * overloads fetch a string first and share convert() for the parse and its error.
 */
#include "service/utc_instant.h"

namespace quarnel::service {

namespace json = core::json;

namespace {

// Expects 0 to 999999999: 250000000 gives 3, 250000 gives 6 and 250 gives 9.
int fraction_digits(std::int64_t nanos) {
  if (nanos == 0) return 0;
  if (nanos % 1000000 == 0) return 3;
  if (nanos % 1000 == 0) return 6;
  return 9;
}

template <class In>
bool convert(In& in, const std::string& text, core::Timestamp& out) {
  auto parsed = core::parse_rfc3339(text);
  // On failure `out` keeps its old value.
  if (!parsed) return in.fail(json::invalid_value(json::found_string(text), UtcInstantCodec::expecting));
  out = *parsed;
  return true;
}

}  // namespace

std::string format_utc_instant(core::Timestamp t) {
  std::int64_t nanos = t.time_since_epoch().count() % 1000000000;
  // Before the epoch the remainder is negative; -1 becomes 999999999, counted forward from the
  // start of its second.
  if (nanos < 0) nanos += 1000000000;
  return core::format_rfc3339(t, fraction_digits(nanos));
}

bool UtcInstantCodec::read(json::TextReader& in, core::Timestamp& out) {
  std::string text;
  if (!json::StringCodec::read(in, text)) return false;
  return convert(in, text, out);
}

bool UtcInstantCodec::read(json::ValueReader& in, const json::Value& v, core::Timestamp& out) {
  std::string text;
  if (!json::StringCodec::read(in, v, text)) return false;
  return convert(in, text, out);
}

void UtcInstantCodec::write(json::Writer& out, const core::Timestamp& value) {
  out.string(format_utc_instant(value));
}

}  // namespace quarnel::service
