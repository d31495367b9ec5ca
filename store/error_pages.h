// Which pages count as errors: a status of 400 or above, or a fetch that
// failed. A body cut at the page size limit is no failure: the page is the
// server's answer read as far as the limit (core/records/page_cut.h), a 200
// page with a cut mark. The engine's running count (is_error_page) and every
// count of a stored file (kErrorPagesSql, which every crawl list, status,
// console line, MCP answer and the window read) keep this one rule.
#pragma once

#include <string_view>

#include "core/records/fetch_result.h"
#include "core/records/page_cut.h"

namespace quarnel::store {

// The condition on the `pages` table. `error_kind` holds the kind's stored
// name; a cut keeps its status, a response too large to read has none.
inline constexpr std::string_view kErrorPagesCondition =
    "status >= 400 OR (error_kind IS NOT NULL AND (status = 0 OR error_kind <> 'too_large'))";

inline constexpr const char* kErrorPagesSql =
    "SELECT COUNT(*) FROM pages WHERE "
    "status >= 400 OR (error_kind IS NOT NULL AND (status = 0 OR error_kind <> 'too_large'))";
static_assert(std::string_view(kErrorPagesSql).ends_with(kErrorPagesCondition));

inline bool is_error_page(const core::FetchResult& fetch) {
  return fetch.status >= 400 || (fetch.error.has_value() && !core::cut_for_size(fetch));
}

}  // namespace quarnel::store
