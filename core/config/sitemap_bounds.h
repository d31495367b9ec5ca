// How far a site's sitemaps are followed, by the crawl and the mirror alike:
// an index nested this deep is not expanded, and no more page URLs than
// this are taken from all of them. A reader that stops at either says so.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarnel::core {

// An index at this nesting (the top sitemaps are at 0) or deeper is not expanded.
inline constexpr std::uint32_t kMaxSitemapNesting = 10;
inline constexpr std::size_t kMaxSitemapUrls = 5'000'000;

}  // namespace quarnel::core
