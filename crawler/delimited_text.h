// Comma- and tab-separated text: records of fields, the double quote as quote
// character ("" inside quotes is one quote). The reader is lenient: records may
// have different numbers of fields, a quote inside an unquoted field is kept as
// it is, and an unclosed quote runs to the end of the text. An empty line is no
// record. A UTF-8 byte-order mark at the start is skipped.
#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quarnel::crawler {

// Calls `visit` for every field, in record order and field order.
void for_each_delimited_field(std::string_view text, char delimiter,
                              const std::function<void(std::string_view field)>& visit);

// The same fields, each told whether it is the first of its record.
void for_each_delimited_record_field(
    std::string_view text, char delimiter,
    const std::function<void(std::string_view field, bool first_of_record)>& visit);

// The same rules over a stream, one record at a time, so that a large file is
// never held whole. A record longer than `max_record_bytes` is an error rather
// than a buffer that grows without bound (an unclosed quote would otherwise
// gather the rest of the file).
class DelimitedReader {
 public:
  DelimitedReader(std::istream& in, char delimiter, std::size_t max_record_bytes);

  // The next record's fields; false at the end of the text.
  core::Result<bool, std::string> next(std::vector<std::string>& fields);
  // 1-based number of the record last returned.
  std::size_t record_number() const { return records_; }

 private:
  std::istream& in_;
  char delimiter_;
  std::size_t max_bytes_;
  std::size_t records_ = 0;
  bool started_ = false;
};

}  // namespace quarnel::crawler
