#include "crawler/delimited_text.h"

#include <string>

namespace quarnel::crawler {

void for_each_delimited_field(std::string_view text, char delimiter,
                              const std::function<void(std::string_view field)>& visit) {
  for_each_delimited_record_field(text, delimiter,
                                  [&](std::string_view field, bool) { visit(field); });
}

void for_each_delimited_record_field(
    std::string_view text, char delimiter,
    const std::function<void(std::string_view field, bool first_of_record)>& visit) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::string field;
  std::size_t i = 0;
  const std::size_t n = text.size();
  bool record_has_content = false;
  bool first = true;
  auto emit = [&](std::string_view value) {
    visit(value, first);
    first = false;
  };
  while (i < n) {
    field.clear();
    if (text[i] == '"') {
      ++i;
      for (;;) {
        if (i >= n) break;
        if (text[i] == '"') {
          if (i + 1 < n && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
      // Anything between the closing quote and the delimiter stays.
      while (i < n && text[i] != delimiter && text[i] != '\n' && text[i] != '\r') field += text[i++];
      record_has_content = true;
    } else {
      while (i < n && text[i] != delimiter && text[i] != '\n' && text[i] != '\r') field += text[i++];
      record_has_content = record_has_content || !field.empty();
    }
    const bool at_delimiter = i < n && text[i] == delimiter;
    // An empty line is no record; every field of a real record counts.
    if (record_has_content || at_delimiter) emit(field);
    if (at_delimiter) {
      ++i;
      record_has_content = true;
      if (i == n) emit(std::string_view());
      continue;
    }
    if (i < n && text[i] == '\r') ++i;
    if (i < n && text[i] == '\n') ++i;
    record_has_content = false;
    first = true;
  }
}

}  // namespace quarnel::crawler
