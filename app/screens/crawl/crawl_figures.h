// Figures the window shows in more than one place, each computed by one
// function from one answer of the backend, so that two places cannot
// disagree: its findings by kind (the Summary's severity line and the
// Findings panel's type filter). The crawl's errors (the Summary's Errors
// tile and the status bar) are the told errors (CrawlScreen::shown_error_count).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/backend/grid_records.h"

namespace quarnel::app::screens {

// The filters of the status bar's errors menu: client errors, server
// errors and URLs that gave no answer, in this order.
inline constexpr std::array<std::string_view, 3> kErrorFilters = {
    "response_codes.client_error_4xx", "response_codes.server_error_5xx", "response_codes.no_response"};

// The count of a filter id; 0 for an id the counts lack.
std::uint64_t filter_count(const FilterCounts& counts, std::string_view id);

// A count as the window writes it: grouped, or "–" while it is not known.
std::string shown_count_text(std::optional<std::uint64_t> count);

// Whether the analysis at a crawl's end counts the filter (duplicates,
// orphan pages, redirect chains, ...): before it has run its count is not
// known, whatever the counts say.
bool counted_by_analysis(std::string_view id);

// Findings by kind: errors, notices, improvements (a kind above 2 counts as
// an improvement).
std::array<std::uint64_t, 3> finding_kind_counts(const std::vector<IssueRow>& issues);

}  // namespace quarnel::app::screens
