// The link graph of one post-crawl analysis: one pass over every stored link
// gives the per-page link counters, the page pairs the later analyses follow,
// the sitemap listings and the links to broken, redirected, non-indexable or
// blocked URLs; finishing adds the unique inlinks and the link score. Links
// are streamed, never held: of each run of links of one source the graph
// keeps the distinct pages it reaches, a page index and a byte each.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "analysis/site/finding_sink.h"
#include "analysis/finding.h"
#include "analysis/page_summary.h"
#include "analysis/site/analysis_stop.h"
#include "analysis/site/url_id_pages.h"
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
  friend bool operator==(const LinkStats&, const LinkStats&) = default;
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

// Whether links of this kind count as a page's outlinks and its target's
// inlinks: canonical, pagination, hreflang and sitemap entries do not.
using core::counts_as_link;

struct LinkIssue {
  PageIndex source = kNoPage;
  LinkIssueCode code = LinkIssueCode::to_redirect;
  PageIndex target = kNoPage;
  friend bool operator==(const LinkIssue&, const LinkIssue&) = default;
};

struct LinkGraph {
  std::vector<LinkStats> stats;  // one per page, in page order
  std::vector<PagePair> amp_pairs;        // (page, AMP page), sorted and unique once finished
  std::vector<PagePair> sitemap_pairs;    // (page, sitemap file number)
  std::vector<LinkIssue> issues;
  std::unordered_map<std::string, std::uint32_t> sitemap_url_counts;
  bool has_sitemap_links = false;

  // What the scan collects, in link storage order: per run of links of one
  // source, the distinct pages they reach and how (kind bits below);
  // finish_link_graph turns the runs into the unique inlinks, the hyperlinks
  // and the score edges, and drops them.
  struct Run {
    PageIndex source = kNoPage;
    std::uint32_t begin = 0;  // into run_targets
    std::uint32_t end = 0;
  };
  static constexpr std::uint8_t kHyperlink = 0x1;
  static constexpr std::uint8_t kScoreEdge = 0x2;  // a followed hyperlink between internal pages
  std::vector<Run> runs;
  std::vector<PageIndex> run_targets;
  std::vector<std::uint8_t> run_kinds;

  // The finished hyperlinks: those from page p are
  // hyperlink_targets[hyperlink_start[p] .. hyperlink_start[p + 1]), ascending.
  std::vector<std::uint32_t> hyperlink_start;
  std::vector<PageIndex> hyperlink_targets;

  // Whether a hyperlink from `source` to `target` exists (finished graph).
  bool links(PageIndex source, PageIndex target) const;
  // The targets of the hyperlinks from `source`, ascending (finished graph).
  std::span<const PageIndex> hyperlinks_from(PageIndex source) const;
  // The hyperlinks as (source, target) pairs in order, and a finished graph's
  // hyperlinks set from such pairs (sorted, unique) for `pages` pages.
  std::vector<PagePair> hyperlink_pairs() const;
  void set_hyperlinks(const std::vector<PagePair>& pairs, std::size_t pages);
};

// Reads every stored link once; the reader's error ends the build, and so
// does a stop asked for through `stop` (analysis_stopped()). Link ends
// are looked up by URL text.
store::StoreResult<LinkGraph> build_link_graph(store::CrawlReader& reader,
                                               const std::vector<PageSummary>& summaries,
                                               const UrlIndex& index,
                                               const AnalysisProgressFn& progress,
                                               std::stop_token stop = {});
// The same from the URL ids of the reader's links: `page_ids` gives each
// page's URL id, and every other URL is read once, not once per link.
store::StoreResult<LinkGraph> build_link_graph(store::CrawlReader& reader,
                                               const std::vector<PageSummary>& summaries,
                                               std::span<const std::int64_t> page_ids,
                                               const UrlIndex& index,
                                               const AnalysisProgressFn& progress,
                                               std::stop_token stop = {});
// The same with the URL ids already read.
store::StoreResult<LinkGraph> build_link_graph(store::CrawlReader& reader,
                                               const std::vector<PageSummary>& summaries,
                                               const UrlIdPages& ids,
                                               const AnalysisProgressFn& progress,
                                               std::stop_token stop = {});

// Unique inlinks, the hyperlinks, sitemap counts and the link score.
void finish_link_graph(LinkGraph& graph, const std::vector<PageSummary>& summaries);

// The follow/nofollow and indexability findings of internal HTML pages, then
// the findings of the links' issues.
void link_findings(const LinkGraph& graph, const std::vector<PageSummary>& summaries,
                   FindingSink findings);

// (finding id, source page, target page): one finding per id and source,
// whose detail lists the targets' URLs.
struct PairFinding {
  std::string_view id;
  PageIndex source = kNoPage;
  PageIndex target = kNoPage;
};
void emit_pair_findings(FindingSink findings, const std::vector<PageSummary>& summaries,
                        std::vector<PairFinding> triples);

// The text before the first '#', '/' or '?' after "://" (the whole URL
// without "://").
std::string_view url_authority(std::string_view url);

}  // namespace quarnel::analysis
