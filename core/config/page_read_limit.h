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

// However large the setting (0 is none), no page is read past this, on
// every path (a profile, a schedule, a configuration file, settings.json,
// an MCP call): the one bound of `max_page_bytes`. The HTML parser takes a
// step per character and stops the process past 10^9 of them, and the
// parser's tree and the rules hold a page's text several times over; at
// the default size a page stays well inside both.
inline constexpr std::uint64_t kMaxPageReadBytes = 50 * std::uint64_t{1048576};

// The bytes of a page that are read: `max_page_bytes` (0 is none), within
// `cap`. Every reader of a page body, the fetcher's request first, reads
// through this: a setting of 0 or above the cap bounds the fetch as it
// bounds the parse. Only tests give a smaller cap.
std::uint64_t page_read_limit(const CrawlConfig& config, std::uint64_t cap = kMaxPageReadBytes);

// What a stored `max_page_bytes` of 0 or above the bound reads, said where
// it is stored: "max_page_bytes 0 (no limit) reads at most 52428800 bytes
// of a page", "max_page_bytes {n} reads at most 52428800 bytes of a page".
// None within the bound.
std::optional<std::string> page_read_limit_note(const CrawlConfig& config);

// `text` cut to `limit` bytes at the last UTF-8 character boundary within
// it. The size it had, when it was cut.
std::optional<std::uint64_t> cut_to_read_limit(std::string& text, std::uint64_t limit);

// The part of `text` within `limit`, ending on a character boundary.
std::string_view within_read_limit(std::string_view text, std::uint64_t limit);

}  // namespace quarnel::core
