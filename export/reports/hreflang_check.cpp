/*
 * Trims the value, splits it at hyphens and checks language, script and region from left to right,
 * with an index that moves past what has matched. The first failing check returns, so the order of
 * the checks decides which reason a value with several faults gets. Matching ignores ASCII case,
 * while the reasons quote the subtag as it was written.
 */
#include "export/reports/hreflang_check.h"

#include <vector>

#include "analysis/hreflang_codes.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"

namespace quarnel::exporting {

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

template <class Pred>
bool all_of(std::string_view s, Pred pred) {
  for (char c : s) {
    if (!pred(c)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> check_hreflang_code(std::string_view value) {
  const std::string_view trimmed = core::text::trim_white_space(value);
  if (trimmed.empty()) return "Empty value";
  // Has to come before the language check, which would refuse "x-default" for its first subtag
  // "x".
  if (trimmed.size() == 9 && core::text::ascii_iequals(trimmed, "x-default")) return std::nullopt;
  if (trimmed.find('_') != std::string_view::npos) return "Uses underscore instead of hyphen";
  std::vector<std::string_view> subtags;
  // Empty pieces are kept: "en-" gives "en" and "", and the empty region is refused below. At
  // least one piece is pushed, so subtags[0] exists.
  for (std::size_t pos = 0;;) {
    const std::size_t dash = trimmed.find('-', pos);
    subtags.push_back(trimmed.substr(pos, dash == std::string_view::npos ? std::string_view::npos : dash - pos));
    if (dash == std::string_view::npos) break;
    pos = dash + 1;
  }
  const std::string language = core::text::ascii_lower(subtags[0]);
  const bool known = (language.size() == 2 && analysis::is_language_code(language)) ||
                     (language.size() == 3 && all_of(language, [](char c) { return c >= 'a' && c <= 'z'; }));
  if (!known) return "Unknown language code '" + std::string(subtags[0]) + "'";
  std::size_t next = 1;
  if (next == subtags.size()) return std::nullopt;
  // For "zh-Hant-TW" next moves from 1 to 2; for "en-1234" it stays at 1, so "1234" is judged as a
  // region.
  if (subtags[next].size() == 4 && all_of(subtags[next], is_letter)) {
    ++next;
    if (next == subtags.size()) return std::nullopt;
  }
  const std::string_view region = subtags[next];
  const bool region_ok = (region.size() == 2 && all_of(region, is_letter)) ||
                         (region.size() == 3 && all_of(region, is_digit));
  if (!region_ok) return "Invalid region '" + std::string(region) + "'";
  if (next + 1 < subtags.size()) return "Unexpected subtags";
  return std::nullopt;
}

}  // namespace quarnel::exporting
