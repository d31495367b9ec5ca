/*
 * Resolves a page's first canonical and sorts it into one of the four states. The checks run from
 * nothing to read, through unusable targets, to a comparison with the page's own URLs.
 */
#include "core/indexability/canonical_reading.h"

#include "core/text/unicode.h"
#include "core/url/url.h"

namespace quarnel::core {

namespace {

std::string_view before_fragment(std::string_view url) { return url.substr(0, url.find('#')); }

bool is_http(const Url& url) { return url.scheme() == "http" || url.scheme() == "https"; }

}  // namespace

bool is_crawlable_canonical(std::string_view target) {
  // Parsed without a base, so a relative target such as "/x" fails.
  auto url = Url::parse(text::trim_white_space(target));
  return url && is_http(*url);
}

CanonicalReading read_canonical(const std::vector<std::string>& canonicals, std::string_view page_url,
                                std::string_view final_url) {
  CanonicalReading reading;
  if (canonicals.empty()) return reading;
  const std::string_view text = text::trim_white_space(canonicals.front());
  if (text.empty()) return reading;
  auto base = Url::parse(page_url);
  // If the page URL itself cannot be parsed, only an absolute canonical can still be read.
  auto url = base ? Url::parse(text, *base) : Url::parse(text);
  if (!url || !is_http(*url)) {
    reading.state = CanonicalState::invalid;
    reading.target = std::string(text);
    return reading;
  }
  reading.target = std::string(url->href());
  // A view into reading.target, which must not change while it is compared.
  const std::string_view target = before_fragment(reading.target);
  const bool self = target == before_fragment(page_url) || (!final_url.empty() && target == before_fragment(final_url));
  reading.state = self ? CanonicalState::self : CanonicalState::elsewhere;
  return reading;
}

}  // namespace quarnel::core
