// The part of a stored page record that a sitemap reads: its address, depth,
// kind, answer (status, headers, redirects), indexability, robots block and,
// of its page data, the canonicals, the noindex and none directives, whether
// it links a previous page, and, when asked for, its images and hreflang
// alternates. Every other field is skipped unread: decoding whole records
// was most of a large crawl's sitemap time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/records/page_record.h"
#include "store/store_error.h"

namespace quarnel::exporting {

// The record with only those fields set (the others keep their defaults);
// of its links only a rel="prev" one is kept. `media` also reads the images
// and hreflang alternates. Fails as decoding the whole record would for a
// blob that is not a record.
store::StoreResult<core::PageRecord> decode_sitemap_record(std::span<const std::uint8_t> blob, bool media);

// What a page's `pages` row holds of the fields a sitemap reads after the
// record's answer: the first canonical, whether the directives say noindex
// or none, the indexability, the robots block, and whether its stored
// indexability reason is noindex (a rendered page's fetched noindex that a
// script took away: older files' directives are the rendered document's).
struct SitemapRowFacts {
  std::optional<std::string> canonical;
  bool noindex = false;
  core::Indexability indexability = core::Indexability::indexable;
  bool blocked_by_robots = false;
  bool noindex_reason = false;
};

// The same record as decode_sitemap_record(blob, false) as far as a sitemap
// without images and alternates reads it, with only the record's head
// parsed (address, depth, kind, status, headers and redirects) and the rest
// taken from the row. A record whose links may hold any (never one the
// crawl stores: they live in the link table) is decoded as a whole.
store::StoreResult<core::PageRecord> decode_sitemap_head(std::span<const std::uint8_t> blob,
                                                         const SitemapRowFacts& row);

}  // namespace quarnel::exporting
