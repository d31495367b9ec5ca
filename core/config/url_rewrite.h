// UrlRewrite: the normalisation rules applied to every discovered URL before
// it is queued: drop the whole query, drop named parameters, regular
// expression replacements on the full URL text, then lower-casing. This is
// the stored record; patterns are kept as text and compiled only where the
// rules are applied, so a bad pattern never fails reading or storing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/json.h"
#include "core/result.h"
#include "core/url/url.h"

namespace quarnel::core {

struct UrlRewrite {
  // Drop the query and its "?"; remove_parameters is then not consulted.
  bool remove_all_parameters = false;
  // Decoded parameter names, compared whole and case-sensitively.
  std::vector<std::string> remove_parameters;
  // (pattern, replacement) pairs applied in order, each to the result of
  // the one before; "$1", "${name}" and "$$" in replacements.
  std::vector<std::pair<std::string, std::string>> regex_replace;
  // Full Unicode lower-casing of the whole URL text, after the replacements.
  bool lowercase = false;

  friend bool operator==(const UrlRewrite&, const UrlRewrite&) = default;
};

// Applies the rules to a parsed and normalised http(s) URL, in order:
// query removal, parameter removal, replacements on the full text,
// lower-casing; rewritten text is parsed and normalised again. No URL when
// the rewrite leaves http and https; an error text for a pattern that does
// not compile or a text that no longer parses.
Result<std::optional<Url>, std::string> apply_url_rewrite(Url url, const UrlRewrite& rules);

Result<UrlRewrite, json::ReadError> read_url_rewrite(std::string_view text);
Result<UrlRewrite, json::ReadError> read_url_rewrite_value(const json::Value& value);
void write_url_rewrite(json::Writer& out, const UrlRewrite& rewrite);

}  // namespace quarnel::core

namespace quarnel::core::json {

template <>
struct JsonRecord<UrlRewrite> {
  static constexpr FloatStyle float_style = FloatStyle::config;
  static RecordDesc<UrlRewrite> describe();
};

}  // namespace quarnel::core::json
