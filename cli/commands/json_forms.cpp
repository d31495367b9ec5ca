#include "cli/commands/json_forms.h"

namespace quarnel::cli {

std::string json_time(core::Timestamp t) {
  std::int64_t nanos = t.time_since_epoch().count() % 1000000000;
  if (nanos < 0) nanos += 1000000000;
  const int digits = nanos == 0 ? 0 : nanos % 1000000 == 0 ? 3 : nanos % 1000 == 0 ? 6 : 9;
  return core::format_rfc3339(t, digits);
}

std::string table_time(core::Timestamp t) {
  std::string text = core::format_rfc3339(t).substr(0, 16);
  if (text.size() > 10) text[10] = ' ';
  return text;
}

}  // namespace quarnel::cli
