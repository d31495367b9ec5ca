// The link graph of one post-crawl analysis: one pass over every stored link
// gives the per-page link counters, the page pairs the later analyses follow,
// the sitemap listings and the links to broken, redirected, non-indexable or
// blocked URLs; finishing adds the unique inlinks and the link score. Links
// are streamed, never held: per link the graph keeps at most a few pairs of
// page indexes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "analysis/finding.h"
#include "analysis/page_summary.h"
#include "analysis/site/url_index.h"
#include "store/crawl_reader.h"

namespace quarnel::analysis {

using PagePair = std::pair<PageIndex, PageIndex>;
using AnalysisProgressFn = std::function<void(std::string_view label, float percent)>;

struct LinkStats {
  std::optional<double> link_score;  // internal pages only
  std::uint32_t inlinks = 0;
  std::uint32_t unique_inlinks = 0;
  std::uint32_t outlinks = 0;
  std::uint32_t external_outlinks = 0;
  std::uint32_t follow_inlinks = 0;
  std::uint32_t nofollow_inlinks = 0;
  std::uint32_t inlinks_from_indexable = 0;
  std::uint32_t inlinks_from_non_indexable = 0;
  std::uint16_t sitemap_count = 0;  // distinct sitemap files, at most 65535
};

enum class LinkIssueCode : std::uint8_t {
  to_redirect = 0,
  to_client_error = 1,
  to_server_error = 2,
  to_non_indexable = 3,
  broken_image = 4,
  blocked_resource = 5,
};

std::string_view link_issue_finding(LinkIssueCode code);

struct LinkIssue {
  PageIndex source = kNoPage;
  LinkIssueCode code = LinkIssueCode::to_redirect;
  PageIndex target = kNoPage;
};

struct LinkGraph {
  std::vector<LinkStats> stats;  // one per page, in page order
  std::vector<PagePair> unique_pairs;
  std::vector<PagePair> hyperlink_pairs;  // sorted and unique once finished
  std::vector<PagePair> amp_pairs;        // (page, AMP page), sorted and unique once finished
  std::vector<PagePair> sitemap_pairs;    // (page, sitemap file id)
  std::vector<PagePair> score_edges;
  std::vector<LinkIssue> issues;
  std::unordered_map<std::string, std::uint32_t> sitemap_url_counts;
  bool has_sitemap_links = false;

  // Whether a hyperlink from `source` to `target` exists (finished graph).
  bool links(PageIndex source, PageIndex target) const;
  // The hyperlinks from `source`, sorted by target (finished graph).
  std::span<const PagePair> hyperlinks_from(PageIndex source) const;
};

// Reads every stored link once; the reader's error ends the build.
store::StoreResult<LinkGraph> build_link_graph(store::CrawlReader& reader,
                                               const std::vector<PageSummary>& summaries,
                                               const UrlIndex& index,
                                               const AnalysisProgressFn& progress);

// Unique inlinks, the sorted pair lists, sitemap counts and the link score.
void finish_link_graph(LinkGraph& graph, const std::vector<PageSummary>& summaries);

// The follow/nofollow and indexability findings of internal HTML pages, then
// the findings of the links' issues.
void link_findings(const LinkGraph& graph, const std::vector<PageSummary>& summaries,
                   std::vector<Finding>& findings);

// (finding id, source page, target page): one finding per id and source,
// whose detail lists the targets' URLs.
struct PairFinding {
  std::string_view id;
  PageIndex source = kNoPage;
  PageIndex target = kNoPage;
};
void emit_pair_findings(std::vector<Finding>& findings, const std::vector<PageSummary>& summaries,
                        std::vector<PairFinding> triples);

// The text before the first '#', '/' or '?' after "://" (the whole URL
// without "://").
std::string_view url_authority(std::string_view url);

}  // namespace quarnel::analysis
