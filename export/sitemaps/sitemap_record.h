// The part of a stored page record that a sitemap reads: its address, depth,
// kind, answer (status, headers, redirects), indexability, robots block and,
// of its page data, the canonicals, directives, whether it links a previous
// page, and, when asked for, its images and hreflang alternates. Every other
// field is skipped unread, which makes a sitemap of a large crawl several
// times quicker than decoding whole records.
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
