// The demo backend's filter catalogue: 181 filters in tab order, each with
// the rule that decides which generated pages it selects. Most rules sample
// pages of a class at a fixed rate per 100,000, each row independently of
// the others; a few select pages by what they are (internal, a status class,
// served over http). The page records and the counts derive from the same
// rules, so a page listed under a finding always shows that defect.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "analysis/finding_catalogue.h"
#include "app/backend/demo/demo_site.h"

namespace quarnel::app::demo {

inline constexpr std::size_t kDemoFilterCount = 181;

struct DemoFilterRule {
  std::uint32_t rate = 0;       // pages per 100,000 of the class; 100000 and above: all
  std::uint8_t matcher = 0;     // 0: sampled from the class; else a fixed test
  std::uint8_t page_class = 0;  // which pages a sampled rule draws from
  friend bool operator==(const DemoFilterRule&, const DemoFilterRule&) = default;
};

// Built once on first use by whichever thread asks first; read-only after.
std::span<const analysis::FilterDef> demo_filter_definitions();
std::span<const DemoFilterRule> demo_filter_rules();
// The catalogue position of an id, or none.
std::optional<std::size_t> demo_filter_position(std::string_view id);
const analysis::FilterDef* find_demo_filter(std::string_view id);

bool demo_filter_matches(const DemoPage& page, std::uint64_t row);
// Callers pass ids of the catalogue; an unknown id matches nothing.
bool demo_filter_matches_id(const DemoPage& page, std::string_view id);

// For every page in [first, end) and every row, 1 where the row selects the
// page; on 8 threads from 40,000 pages up.
std::vector<std::uint64_t> count_filter_matches(std::uint64_t first, std::uint64_t end);

}  // namespace quarnel::app::demo
