// The reader of sitemap bodies for the mirror: lenient by design. It does
// not parse XML; it finds every loc element by a pattern, so prefixes, CDATA
// sections and stray whitespace are accepted and a document that is not
// well-formed still yields what can be found in it. A gzip body (told by its
// bytes) is unpacked first by the one gzip reader, to at most 64 MiB: past
// that, or where the stream ends early or breaks, the locations are those of
// the part before, and `problem` says so.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::mirror {

inline constexpr std::size_t kMaxSitemapBytes = 64 * 1024 * 1024;

struct SitemapLocs {
  bool is_index = false;
  // A <urlset> or <sitemapindex> element opens in it: without one the body
  // is no sitemap, whatever loc elements it holds.
  bool is_sitemap = false;
  std::vector<std::string> locations;  // trimmed, entity-decoded, non-empty, in document order
  // "gzip: {reason}": the body was cut at the cap, is no whole gzip, or
  // unpacks to nothing.
  std::optional<std::string> problem;
};

SitemapLocs extract_sitemap_locs(std::string_view body);

// The words of a sitemap body read only to `limit` bytes: "read to its first
// {limit} bytes of {size}; the URLs after them were not queued" (of "more
// than {limit}" when the size was not told).
std::string sitemap_cut_message(std::uint64_t limit, std::optional<std::uint64_t> size);

}  // namespace quarnel::mirror
