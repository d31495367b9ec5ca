// Duplicates among the indexable pages of a crawl, judged only on the page
// summaries' 64-bit fingerprints: shared titles, descriptions, keywords and
// headings, identical content, and content whose SimHashes lie within the
// near-duplicate threshold. Then keyword cannibalisation: indexable pages
// that compete for one main keyword.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "analysis/site/finding_sink.h"
#include "analysis/finding.h"
#include "analysis/page_summary.h"

namespace quarnel::analysis {

struct DuplicateResult {
  std::vector<PageIndex> duplicate_of;       // the identical-content group's representative
  // The page each member of an identical-content group is identical to: the
  // representative, and for the representative the best other member.
  std::vector<PageIndex> identical_to;
  std::vector<PageIndex> near_duplicate_of;  // the page this page nearly duplicates
  std::vector<double> near_duplicate_similarity;  // 0 when near_duplicate_of is none
};

// Whether page a is the better member of a group of duplicates than b: of
// smaller (depth, page index), a page without a depth (no link from the
// start reaches it) after every page with one.
bool ranks_before(const std::vector<PageSummary>& summaries, PageIndex a, PageIndex b);

// `similarity` is the least share of equal SimHash bits of a near duplicate
// (the crawl's near_duplicate_similarity). The nearest-neighbour search runs
// on `workers` threads (0: one per logical processor).
DuplicateResult detect_duplicates(const std::vector<PageSummary>& summaries, double similarity,
                                  FindingSink findings, unsigned workers = 0);

// The largest bit distance of a near duplicate at `similarity`; 0 when there
// is no search.
unsigned near_duplicate_distance(double similarity);

// Raises "content.keyword_cannibalization" on every page of every group of
// two or more pages with one key; `pairs` is (keyword key, page index).
void cannibalization_findings(std::vector<std::pair<std::uint64_t, PageIndex>> pairs,
                              const std::vector<PageSummary>& summaries,
                              FindingSink findings);

}  // namespace quarnel::analysis
