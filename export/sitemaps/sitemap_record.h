// The part of a stored page record that a sitemap reads: its address, depth,
// kind, answer (status, headers, redirects), indexability, robots block and,
// of its page data, the canonicals, the noindex and none directives, whether
// it links a previous page, and, when asked for, its images and hreflang
// alternates. Every other field is skipped unread: decoding whole records
// was most of a large crawl's sitemap time.
#pragma once

#include <cstdint>
#include <span>

#include "core/records/page_record.h"
#include "store/store_error.h"

namespace quarnel::exporting {

// The record with only those fields set (the others keep their defaults);
// of its links only a rel="prev" one is kept. `media` also reads the images
// and hreflang alternates. Fails as decoding the whole record would for a
// blob that is not a record.
store::StoreResult<core::PageRecord> decode_sitemap_record(std::span<const std::uint8_t> blob, bool media);

}  // namespace quarnel::exporting
