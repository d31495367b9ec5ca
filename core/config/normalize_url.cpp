/*
 * Takes one URL through trimming, parsing, the scheme test, normalisation and the rewrite rules,
 * in that order. Both public overloads end in normalize_against and differ in whether the base is
 * parsed here or by the caller. There are three outcomes: the canonical text, an empty optional
 * for a URL to leave out, or an error text.
 */
#include "core/config/normalize_url.h"

#include "core/text/unicode.h"
#include "core/url/normalize.h"
#include "core/url/url.h"

namespace quarnel::core {
namespace {

std::string joined(std::string_view text, std::string_view error) {
  std::string out(text);
  out += ": ";
  out += error;
  return out;
}

// `base` is null without a base; `base_text` is then unused.
Result<std::optional<std::string>, std::string> normalize_against(const Url* base,
                                                                  std::string_view base_text,
                                                                  std::string_view url,
                                                                  const CrawlConfig& config) {
  const std::string_view text = text::trim_white_space_and_controls(url);
  auto parsed = Url::parse(text, base);
  if (!parsed) {
    std::string shown(text);
    if (base) {
      shown += " (base ";
      shown += base_text;
      shown += ")";
    }
    return fail(joined(shown, message(parsed.error())));
  }
  if (parsed->scheme() != "http" && parsed->scheme() != "https") {
    return std::optional<std::string>();
  }
  auto normalized = normalize_parsed_url(std::move(*parsed));
  if (!normalized) return fail(std::move(normalized).error());
  auto rewritten = apply_url_rewrite(std::move(*normalized), config.url_rewrite);
  if (!rewritten) return fail(std::move(rewritten).error());
  // The rules can also turn a URL into none: one that replaces "^http:" with "ftp:" leaves nothing
  // to fetch.
  if (!*rewritten) return std::optional<std::string>();
  return std::optional<std::string>(std::string((*rewritten)->href()));
}

}  // namespace

Result<std::optional<std::string>, std::string> normalize_url_with_rules(
    const std::optional<std::string_view>& base, std::string_view url, const CrawlConfig& config) {
  if (!base) return normalize_against(nullptr, {}, url, config);
  const std::string_view base_text = text::trim_white_space(*base);
  auto base_url = Url::parse(base_text);
  // A base that does not parse fails the call before `url` is looked at, even when `url` is
  // absolute.
  if (!base_url) return fail(joined(base_text, message(base_url.error())));
  return normalize_against(&*base_url, base_text, url, config);
}

Result<std::optional<std::string>, std::string> normalize_url_with_rules(
    const Url& base, std::string_view base_text, std::string_view url, const CrawlConfig& config) {
  return normalize_against(&base, base_text, url, config);
}

}  // namespace quarnel::core
