// How much of one document a crawl reads. The fetcher keeps at most
// `max_page_bytes` of a body, however the server frames it, and every
// reader of the page after it (the parse for links, text, extractors and
// structured data, the fetched HTML of a rendered page, the style-sheet and
// script scans) reads at most as much of its text: a link is found on
// every path or on none, and the memory a page takes follows the one
// setting. What a cut leaves says so (core/records/page_cut.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/crawl_config.h"

namespace quarnel::core {

// However large the setting (0 is none), no page text is read past this:
// the readers keep byte positions of a text in 32 bits, the XPath engine
// takes at most 2 GiB.
inline constexpr std::uint64_t kMaxPageReadBytes = std::uint64_t{1} << 30;

// The bytes of a page that are read: `max_page_bytes` (0 is none), within
// `cap`. Every reader of a page body, the fetcher's request first, reads
// through this: a setting of 0 or above the cap bounds the fetch as it
// bounds the parse. Only tests give a smaller cap.
std::uint64_t page_read_limit(const CrawlConfig& config, std::uint64_t cap = kMaxPageReadBytes);

// `text` cut to `limit` bytes at the last UTF-8 character boundary within
// it. The size it had, when it was cut.
std::optional<std::uint64_t> cut_to_read_limit(std::string& text, std::uint64_t limit);

// The part of `text` within `limit`, ending on a character boundary.
std::string_view within_read_limit(std::string_view text, std::uint64_t limit);

}  // namespace quarnel::core
