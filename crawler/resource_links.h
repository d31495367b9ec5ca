// Link targets that lie outside the markup the HTML parser reads: url() and
// @import references of a fetched style sheet, the target of a meta refresh,
// and a location redirect written in a script of a nearly empty page. Each is
// resolved against the fetch's final URL like any link and appended to the
// page's links. Nothing here fails: what does not match or resolve is left out.
#pragma once

#include <string>
#include <vector>

#include "core/encoding/encoding.h"
#include "core/records/fetch_result.h"
#include "core/records/link.h"
#include "core/records/page_data.h"
#include "crawler/scope.h"

namespace quarnel::crawler {

// A style sheet is scanned as far as the crawl reads a page
// (core/config/page_read_limit.h); of a thin page's HTML, the first 256 KiB
// are looked through for a script redirect.
inline constexpr std::size_t kScriptScanBytes = 256u * 1024;
// Script redirects are looked for only on pages with fewer words.
inline constexpr std::uint64_t kThinPageWords = 31;

// For a crawled, non-redirecting 2xx style sheet: @import targets (kind css)
// first, then url() targets (kind image when the extension says image, else
// css), skipping empty, "#..." and data: values and any (to, kind) already in
// `links`. The sheet is read in the encoding of the document that linked it
// (PageContext::style_sheet_linking_encoding) when it declares none; returns
// the encoding it was read in.
core::Encoding append_style_sheet_links(const PageContext& context, const std::string& url,
                                        const core::FetchResult& fetch,
                                        std::vector<core::Link>& links);

// The meta refresh target, unless `links` already holds a meta_refresh link to
// it. Returns whether the refresh named a target at all (then the script step
// must not run, even when the target did not resolve).
bool append_refresh_link(const PageContext& context, const std::string& url,
                         const core::FetchResult& fetch, const core::PageData& data,
                         std::vector<core::Link>& links);

// On a page of fewer than 31 words, the first location assignment or
// location.replace/assign call of the fetched HTML, as a redirect link.
void append_script_redirect_link(const PageContext& context, const std::string& url,
                                 const core::FetchResult& fetch, const core::PageData& data,
                                 std::vector<core::Link>& links);

}  // namespace quarnel::crawler
