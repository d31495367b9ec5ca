// The compare screen's summary and change list as texts: the label of each
// change kind the backend names, how one changed address reads and in which
// colour, the crawl pickers' labels, and the two strips of counts. Pure
// functions of the comparison and the UI language.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/backend/crawl_comparison.h"
#include "app/backend/stored_crawl_row.h"

namespace quarnel::app::screens {

// A known key's translation; any other key with "_" read as " ".
std::string change_kind_label(std::string_view key);
// `what` split at every "," (empty pieces kept), each piece labelled.
std::vector<std::string> change_kind_labels(std::string_view what);

enum class ChangeColour : std::uint8_t { plain, info, warning, success, danger };

struct ChangeLook {
  std::string text;
  ChangeColour colour = ChangeColour::warning;
};
// "New" and "Removed" exactly; anything else lists its change kinds.
ChangeLook change_look(std::string_view what);
// A row of the list: a changed URL lists each change with its value before
// and after ("Title changed: Old → New"), one change after the other.
ChangeLook change_look(const ComparisonRow& row);
// The same changes one a line, for the tooltip of a cut text.
std::string change_details(const ComparisonRow& row);

// The start address without trailing "/", "  ·  " and the start time; a
// crawl that did not run to its end adds "  ·  " and its state ("Running",
// "Stopped", "Failed", ...), as History names it.
std::vector<std::string> crawl_picker_labels(const std::vector<StoredCrawlRow>& crawls);

struct CompareStat {
  std::string_view label_key;
  // None: the pair's unfinished crawl has not computed it (shown as "–").
  std::optional<std::uint64_t> value = 0;
  ChangeColour colour = ChangeColour::plain;  // shown only above 0
};
// The first strip (address counts) and the second (changes, and the findings
// when there are any).
std::vector<CompareStat> compare_strip(const CrawlComparison& comparison, int strip);

// "Changes (%{n})" counts the larger of the rows listed and all changes.
std::string changes_heading(const CrawlComparison& comparison);
// The note that the list is cut; empty when it is not.
std::string truncation_note(const CrawlComparison& comparison);
// The note that imported-log findings are not counted; empty when they are.
std::string imported_findings_note(const CrawlComparison& comparison);
// The note that a crawl of the pair is unfinished and what is therefore left
// out; empty when both finished.
std::string partial_note(const CrawlComparison& comparison);

}  // namespace quarnel::app::screens
