/*
 * Cuts RFC 3339 text to sixteen characters, with a space between date and time.
 */
#include "cli/commands/json_forms.h"

namespace quarnel::cli {

std::string table_time(core::Timestamp t) {
  std::string text = core::format_rfc3339(t).substr(0, 16);
  if (text.size() > 10) text[10] = ' ';
  return text;
}

}  // namespace quarnel::cli
