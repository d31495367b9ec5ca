// The reader of sitemap bodies for the mirror: lenient by design. It does
// not parse XML; it finds every loc element by a pattern, so prefixes, CDATA
// sections and stray whitespace are accepted and a document that is not
// well-formed still yields what can be found in it. A gzip body is inflated
// first, to at most 64 MiB of output counted while inflating.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarnel::mirror {

inline constexpr std::size_t kMaxSitemapBytes = 64 * 1024 * 1024;

struct SitemapLocs {
  bool is_index = false;
  std::vector<std::string> locations;  // trimmed, entity-decoded, non-empty, in document order
};

SitemapLocs extract_sitemap_locs(std::string_view body);

// The first gzip member of `body` inflated, stopping quietly at damage or
// after `limit` bytes of output.
std::string inflate_gzip_prefix(std::string_view body, std::size_t limit);

}  // namespace quarnel::mirror
