// The translated labels of a link's kind, position and path type, of a
// content-grade check, and the bot-hit times in the local zone. A code
// outside a table gives the label of its first entry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "store/query_support.h"

namespace quarnel::app::screens {

std::string link_kind_label(std::uint8_t kind);
std::string link_position_label(std::uint8_t position);
std::string path_type_label(std::uint8_t path_type);
// The label of a known check; any other id with its "_" as spaces.
std::string grade_check_label(std::string_view check_id);
// A UTC time in the local time zone, in the language's form of a date and
// time (ui::format_date_time_text).
std::string format_local_time(store::DateTime utc);

}  // namespace quarnel::app::screens
