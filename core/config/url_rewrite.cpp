#include "core/config/url_rewrite.h"

#include <algorithm>

#include "core/text/pattern_cache.h"
#include "core/text/regex_replace.h"
#include "core/text/unicode.h"
#include "core/url/normalize.h"
#include "core/url/percent_encode.h"

namespace quarnel::core {

Result<UrlRewrite, json::ReadError> read_url_rewrite(std::string_view text) {
  return json::read_json<UrlRewrite>(text);
}

Result<UrlRewrite, json::ReadError> read_url_rewrite_value(const json::Value& value) {
  return json::read_json_value<UrlRewrite>(value);
}

void write_url_rewrite(json::Writer& out, const UrlRewrite& rewrite) {
  json::write_json(out, rewrite);
}

}  // namespace quarnel::core

namespace quarnel::core::json {

RecordDesc<UrlRewrite> JsonRecord<UrlRewrite>::describe() {
  using T = UrlRewrite;
  return RecordDesc<T>("UrlRewrite",
                       {
                           field<&T::remove_all_parameters>("remove_all_parameters"),
                           field<&T::remove_parameters>("remove_parameters"),
                           field<&T::regex_replace>("regex_replace"),
                           field<&T::lowercase>("lowercase"),
                       })
      .with_default_record([] { return UrlRewrite{}; });
}

}  // namespace quarnel::core::json

namespace quarnel::core {
namespace {

bool is_http(const Url& url) {
  return url.scheme() == "http" || url.scheme() == "https";
}

// A query parameter's name: the piece up to its first "=", decoded as form
// data ("+" is a space, escapes decoded, ill-formed UTF-8 replaced).
std::string decoded_name(std::string_view piece) {
  std::string name(piece.substr(0, piece.find('=')));
  std::replace(name.begin(), name.end(), '+', ' ');
  return percent_decode_to_utf8(name);
}

// The kept pieces stay byte for byte, empty ones included, in their order.
void remove_parameters(Url& url, const std::vector<std::string>& names) {
  const std::string query(url.query());
  std::string kept;
  bool any_kept = false;
  bool any_dropped = false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(query.find('&', start), query.size());
    const std::string_view piece = std::string_view(query).substr(start, end - start);
    if (std::find(names.begin(), names.end(), decoded_name(piece)) != names.end()) {
      any_dropped = true;
    } else {
      if (any_kept) kept += '&';
      kept += piece;
      any_kept = true;
    }
    if (end == query.size()) break;
    start = end + 1;
  }
  if (!any_dropped) return;
  url.set_search(any_kept ? "?" + kept : "");
}

}  // namespace

Result<std::optional<Url>, std::string> apply_url_rewrite(Url url, const UrlRewrite& rules) {
  if (rules.remove_all_parameters) {
    if (url.has_query()) url.set_search("");
  } else if (!rules.remove_parameters.empty() && url.has_query()) {
    remove_parameters(url, rules.remove_parameters);
  }
  if (rules.regex_replace.empty() && !rules.lowercase) return std::optional<Url>(std::move(url));

  // The replacements see the whole text, so they may change any part of the
  // URL, its scheme and host included.
  std::string text(url.href());
  for (const auto& [pattern, replacement] : rules.regex_replace) {
    const auto compiled = text::compile_cached_pattern(pattern, false);
    if (!compiled) return fail("invalid url_rewrite regex: " + pattern);
    text = text::replace_all(text, *compiled, replacement);
  }
  if (rules.lowercase) text = text::to_lower(text);

  auto parsed = Url::parse(text);
  if (!parsed) return fail(text + ": " + std::string(message(parsed.error())));
  if (!is_http(*parsed)) return std::optional<Url>();
  // Normalising again restores upper-case escapes after lower-casing.
  auto normalized = normalize_parsed_url(std::move(*parsed));
  if (!normalized) return fail(std::move(normalized).error());
  return std::optional<Url>(std::move(*normalized));
}

}  // namespace quarnel::core
