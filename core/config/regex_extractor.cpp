#include "core/config/regex_extractor.h"

#include <re2/re2.h>

#include "core/text/regex_matches.h"
#include "core/text/unicode.h"

namespace quarnel::core {

std::vector<std::string> extract_regex_values(std::string_view text, const re2::RE2& pattern) {
  std::vector<std::string> values;
  for_each_regex_value(text, pattern, [&](std::string_view value) {
    values.emplace_back(value);
    return true;
  });
  return values;
}

void for_each_regex_value(std::string_view text, const re2::RE2& pattern,
                          const std::function<bool(std::string_view value)>& take) {
  const std::size_t wanted = pattern.NumberOfCapturingGroups() >= 1 ? 2 : 1;
  text::for_each_match(text, pattern, wanted, [&](std::span<const std::string_view> groups) {
    const std::string_view taken = wanted == 2 && groups[1].data() ? groups[1] : groups[0];
    return take(text::trim_white_space(taken));
  });
}

}  // namespace quarnel::core
