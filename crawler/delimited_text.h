// Comma- and tab-separated text: records of fields, the double quote as quote
// character ("" inside quotes is one quote). The reader is lenient: records may
// have different numbers of fields, a quote inside an unquoted field is kept as
// it is, and an unclosed quote runs to the end of the text.
#pragma once

#include <functional>
#include <string_view>

namespace quarnel::crawler {

// Calls `visit` for every field, in record order and field order. A UTF-8
// byte-order mark at the start is skipped.
void for_each_delimited_field(std::string_view text, char delimiter,
                              const std::function<void(std::string_view field)>& visit);

// The same fields, each told whether it is the first of its record.
void for_each_delimited_record_field(
    std::string_view text, char delimiter,
    const std::function<void(std::string_view field, bool first_of_record)>& visit);

}  // namespace quarnel::crawler
