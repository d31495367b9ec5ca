// What a page cut for its size says. The fetcher keeps at most the crawl's
// read limit of a body (core/config/page_read_limit.h) and the parse reads
// at most as much of its text; a page that is larger is read as far as the
// limit, and every path that shows the page (the finding, the exports'
// column, the window's grid, MCP) tells the cut with the same words, from
// the record alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/records/page_record.h"

namespace quarnel::core {

// The fetcher's words for a body cut at the limit: one whose headers
// announced a larger size, and one that grew past the limit while it was
// read. Both are read as far as the limit.
std::string body_announced_message(std::uint64_t announced, std::uint64_t limit);
std::string body_cut_message(std::uint64_t limit);
// Response headers larger than the HTTP client reads (`size` is as far as
// they were read, at least): no response is read.
std::string header_refused_message(std::uint64_t size, std::uint64_t limit);

// An answer came, and its body was cut for its size: the page is the
// server's answer as far as the limit, no error (store/error_pages.h).
bool cut_for_size(const FetchResult& fetch);

// Why the URL's response is not read whole, or none when it is: the
// fetcher's message, or, for an HTML text longer than the limit that the
// fetcher did not cut (a rendered page, a body that grew in decoding),
// "HTML cut to {kept} bytes at the page size limit".
std::optional<std::string> page_cut_reason(const PageRecord& record);

// The same cut as facts, for a text in another language: a body whose
// headers announced `announced` bytes, one that grew past `limit` while it
// was read, an HTML text cut to `kept` bytes, or a cut whose numbers the
// record no longer holds (a grid row keeps the kind of the fetch error, not
// its message).
struct PageCut {
  enum class Kind : std::uint8_t { announced, grew, html, at_limit };
  Kind kind = Kind::at_limit;
  std::uint64_t announced = 0;
  std::uint64_t limit = 0;
  std::uint64_t kept = 0;
};
std::optional<PageCut> page_cut_of(const PageRecord& record);
// The facts of a reason `page_cut_reason` gave (the cut finding's detail);
// a cut whose numbers it does not name for any other text.
PageCut page_cut_of_reason(std::string_view reason);

// The page's text was cut (for its size or at the nesting limit): what lay
// behind the cut is missing from its data, so a finding that something is
// missing or scarce does not come from the cut alone.
inline bool cut_short(const PageData& data) { return data.nesting_cut_at || data.size_cut_at; }

}  // namespace quarnel::core
