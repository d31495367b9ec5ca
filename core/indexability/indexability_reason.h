// Why a crawled URL is not indexable: the fixed reasons the per-page rules
// write into a URL's indexability_reason text, and their one shown form.
// Other texts may stand there too (such as "Non-Indexable"); they have no
// code and are shown unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::core {

enum class IndexabilityReason : std::uint8_t {
  blocked_robots = 0,
  unreachable = 1,
  redirect = 2,
  client_error = 3,
  server_error = 4,
  noindex = 5,
  canonical_elsewhere = 6,
};

// "Disallowed in robots.txt", "Unreachable", "Redirects", "4xx error",
// "5xx error", "noindex", "Canonical points elsewhere".
std::string_view indexability_reason_label(IndexabilityReason reason);
// "crawl.indexability_reason.blocked_robots" and so on, for the desktop's
// translated text.
std::string_view indexability_reason_translation_key(IndexabilityReason reason);

// The reason whose label the text is, ignoring surrounding Unicode white
// space and ASCII case; none for any other text.
std::optional<IndexabilityReason> parse_indexability_reason(std::string_view text);

// The label of the reason the text names, else the text unchanged.
std::string indexability_reason_text(std::string_view text);

}  // namespace quarnel::core
