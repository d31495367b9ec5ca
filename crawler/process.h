// process_page: turns the outcome of one fetch into everything the crawl keeps
// about that URL. It runs on the blocking pool and never fails: whatever does
// not resolve or parse is left out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fetch_result.h"
#include "core/records/link.h"
#include "crawler/processed_page.h"
#include "crawler/scope.h"

namespace quarnel::crawler {

// `navigated_to`: where the browser went when the rendered page took it to
// another URL (RenderOutcome); the page is then what its fetched HTML says,
// and a redirect to there.
ProcessedPage process_page(const PageContext& context, const std::string& url, Reach reach,
                           ScopeDecision scope, core::FetchResult fetch, bool blocked,
                           bool robots_reported, const std::optional<std::string>& navigated_to = std::nullopt);

// A link the engine itself makes (redirect, refresh, script, style, sitemap).
core::Link make_link(std::string from, std::string to, core::LinkKind kind);

bool is_2xx_status(std::uint16_t status);

// The reason phrase a rewritten redirect record carries; empty for others.
std::string_view redirect_reason_phrase(std::uint16_t status);

}  // namespace quarnel::crawler
