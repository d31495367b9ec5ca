/*
 * Turns the stored links of a crawl into per-page link counts, a graph of distinct hyperlinks,
 * link scores and findings. The build_link_graph overloads scan the links, by URL text or by URL
 * id, and feed them to GraphBuilder, which counts at once and keeps each source's distinct targets
 * as runs. finish_link_graph then folds the runs into the hyperlink lists and computes the scores.
 * It must run once, after the build: it frees the runs, so a second call would leave the hyperlink
 * lists empty. link_findings reads the counters and issues, and emit_pair_findings groups issues
 * by finding and source page.
 */
#include "analysis/site/link_graph.h"

#include <algorithm>
#include <limits>

#include "analysis/site/link_score.h"
#include "analysis/site/url_id_pages.h"
#include "core/records/link.h"
#include "core/url_utils/url_utils.h"

namespace quarnel::analysis {

namespace {

using core::LinkKind;
using namespace summary_flag;

// Also the interval at which a stop request is looked at: a scan of fewer links never checks for
// one.
constexpr std::uint64_t kProgressEveryLinks = 100000;
constexpr float kLinksProgress = 25.0f;

template <class T>
void sort_unique(std::vector<T>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

// The first issue of a hyperlink's internal target, in the order redirect,
// client error, server error, non-indexable 200.
std::optional<LinkIssueCode> hyperlink_issue(const PageSummary& target) {
  // The redirect flag is tested before the status, so a target that has it gets this code whatever
  // its status. A target with status 0 and no redirect flag matches none of the cases and yields
  // no issue.
  if (target.has(is_redirect)) return LinkIssueCode::to_redirect;
  if (target.status >= 400 && target.status <= 499) return LinkIssueCode::to_client_error;
  if (target.status >= 500) return LinkIssueCode::to_server_error;
  if (target.status == 200 && !target.has(is_indexable)) return LinkIssueCode::to_non_indexable;
  return std::nullopt;
}

// One link at a time, its ends already looked up: the per-link counters
// and issues at once, the distinct targets of each run of links of one
// source kept for finish_link_graph.
class GraphBuilder {
 public:
  // Only a reference to the summaries is kept, so they must outlive the builder. The stats are
  // sized once here and indexed by PageIndex, parallel to the summaries.
  explicit GraphBuilder(const std::vector<PageSummary>& summaries) : summaries_(summaries) {
    graph_.stats.resize(summaries.size());
  }

  // `external_target`: the target URL lies outside the crawl's site, as the
  // crawl counts it (read only when the target is not a page).
  void add(PageIndex source, PageIndex target, bool external_target, LinkKind kind, bool nofollow) {
    // Links from unknown or external sources and kinds that do not count leave no trace at all,
    // not even as an outlink.
    if (source == kNoPage || !summaries_[source].has(is_internal) || !counts_as_link(kind)) return;
    LinkStats& from = graph_.stats[source];
    ++from.outlinks;
    if (target == kNoPage) {
      // A link to an uncrawled URL of the site counts as an outlink only.
      if (external_target) ++from.external_outlinks;
      return;
    }
    const PageSummary& to = summaries_[target];
    // A crawled external page still gets its inlinks; only score edges and
    // hyperlink issues need an internal target.
    if (!to.has(is_internal)) ++from.external_outlinks;
    // A page's link to itself has been counted among its outlinks above, but gives it no inlink,
    // no edge and no issue.
    if (target == source) return;
    // Counts every link of any counted kind, repeats included; unique_inlinks, filled in
    // finish_link_graph, counts each source once.
    ++graph_.stats[target].inlinks;
    if (kind == LinkKind::amp) {
      reach(source, target, 0);
      graph_.amp_pairs.emplace_back(source, target);
      return;
    }
    const PageSummary& page = summaries_[source];
    if (kind != LinkKind::hyperlink) {
      // Without the hyperlink bit the target still counts towards unique_inlinks, but stays out of
      // the hyperlink lists and the score.
      reach(source, target, 0);
      if (!page.has(is_html)) return;
      switch (kind) {
        case LinkKind::image:
          // Tested before the status, so a blocked image with status 0 is reported as blocked and
          // not as broken as well.
          if (to.has(blocked_by_robots)) {
            issue(source, LinkIssueCode::blocked_resource, target);
          } else if (to.status == 0 || to.status >= 400) {
            issue(source, LinkIssueCode::broken_image, target);
          }
          return;
        case LinkKind::css:
        case LinkKind::js:
        case LinkKind::media:
        case LinkKind::iframe:
          if (to.has(blocked_by_robots)) issue(source, LinkIssueCode::blocked_resource, target);
          return;
        default:
          return;
      }
    }
    LinkStats& into = graph_.stats[target];
    // The flag is written with its namespace because the parameter `nofollow` hides it. Either one
    // is enough: a source page flagged nofollow turns all its hyperlinks into nofollow ones.
    const bool followed = !nofollow && !page.has(summary_flag::nofollow);
    ++(followed ? into.follow_inlinks : into.nofollow_inlinks);
    // Each hyperlink raises exactly one counter of this pair and one of the pair above, so both
    // pairs have the same sum. link_findings relies on that.
    ++(page.has(is_indexable) ? into.inlinks_from_indexable : into.inlinks_from_non_indexable);
    const bool scored = followed && to.has(is_internal);
    // The kinds are bits because repeated links to one target are merged with OR: a nofollow link
    // and a followed one to the same internal page together make one score edge. The score bit is
    // set only along with the hyperlink bit.
    reach(source, target, LinkGraph::kHyperlink | (scored ? LinkGraph::kScoreEdge : 0));
    if (!to.has(is_internal)) return;
    if (page.has(is_html)) {
      if (auto code = hyperlink_issue(to)) issue(source, *code, target);
    }
  }

  // A sitemap file (numbered by the caller, from 0) lists a URL.
  void add_listing(std::uint32_t sitemap, PageIndex listed) {
    // Set even when the listed URL is not a page of the crawl. The pair holds the page first, so
    // sorting later groups the pairs by page.
    graph_.has_sitemap_links = true;
    if (listed != kNoPage) graph_.sitemap_pairs.emplace_back(listed, sitemap);
  }

  LinkGraph take() {
    // Closes the last run, which no change of source has ended; without this the last source's
    // targets would be lost. The graph is moved out, so the builder is spent afterwards.
    end_run();
    return std::move(graph_);
  }

 private:
  void issue(PageIndex source, LinkIssueCode code, PageIndex target) {
    graph_.issues.push_back({source, code, target});
  }

  void reach(PageIndex source, PageIndex target, std::uint8_t kinds) {
    // A run lasts until another source reaches a target. Links that come grouped by source give
    // one run each; a source that returns later gets a further run, which finish_link_graph
    // merges.
    if (source != run_source_) {
      end_run();
      run_source_ = source;
    }
    run_.emplace_back(target, kinds);
  }

  void end_run() {
    if (run_.empty()) return;
    std::sort(run_.begin(), run_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto begin = static_cast<std::uint32_t>(graph_.run_targets.size());
    // Equal targets are neighbours after the sort, so targets 7, 3, 7 are stored as 3, 7 with the
    // kinds of both links to 7 combined. Ascending order within a run is what LinkGraph::links
    // later searches by.
    for (std::size_t k = 0; k < run_.size(); ++k) {
      if (k > 0 && run_[k].first == run_[k - 1].first) {
        graph_.run_kinds.back() |= run_[k].second;
        continue;
      }
      graph_.run_targets.push_back(run_[k].first);
      graph_.run_kinds.push_back(run_[k].second);
    }
    graph_.runs.push_back({run_source_, begin, static_cast<std::uint32_t>(graph_.run_targets.size())});
    run_.clear();
  }

  const std::vector<PageSummary>& summaries_;
  LinkGraph graph_;
  PageIndex run_source_ = kNoPage;
  std::vector<std::pair<PageIndex, std::uint8_t>> run_;
};

// Sitemap files by first appearance, counting the URLs each lists.
template <class Key>
class SitemapFiles {
 public:
  std::uint32_t number(const Key& key) {
    // The number is the key's position in counts_, taken before the new entry is appended. Each
    // call counts one listing, so a URL listed twice by the same sitemap adds two here, while the
    // page's sitemap_count rises by one.
    auto [it, added] = numbers_.try_emplace(key, static_cast<std::uint32_t>(counts_.size()));
    if (added) counts_.emplace_back(key, 0);
    ++counts_[it->second].second;
    return it->second;
  }
  const std::vector<std::pair<Key, std::uint32_t>>& counts() const { return counts_; }

 private:
  std::unordered_map<Key, std::uint32_t> numbers_;
  std::vector<std::pair<Key, std::uint32_t>> counts_;
};

std::string join_urls(const std::vector<PageSummary>& summaries, const PairFinding* begin,
                      const PairFinding* end) {
  const std::size_t count = static_cast<std::size_t>(end - begin);
  std::string urls;
  // At most three URLs are written out: two targets give "a, b", five give "5 URLs, e.g. a, b, c".
  for (const PairFinding* t = begin; t != end && t - begin < 3; ++t) {
    if (!urls.empty()) urls += ", ";
    urls += summaries[t->target].url;
  }
  if (count <= 3) return urls;
  return std::to_string(count) + " URLs, e.g. " + urls;
}

}  // namespace

std::string_view link_issue_finding(LinkIssueCode code) {
  switch (code) {
    case LinkIssueCode::to_redirect: return "links.to_redirect";
    case LinkIssueCode::to_client_error: return "links.to_client_error";
    case LinkIssueCode::to_server_error: return "links.to_server_error";
    case LinkIssueCode::to_non_indexable: return "links.to_non_indexable";
    case LinkIssueCode::broken_image: return "images.broken_images";
    case LinkIssueCode::blocked_resource: return "javascript.pages_with_blocked_resources";
  }
  // Reached only by a value without a case above; the six codes that GraphBuilder and
  // hyperlink_issue raise each have one.
  return "links.to_redirect";
}

std::string_view url_authority(std::string_view url) {
  if (auto scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  return url.substr(0, url.find_first_of("#/?"));
}

bool LinkGraph::links(PageIndex source, PageIndex target) const {
  const auto from = hyperlinks_from(source);
  // Binary search needs each source's targets in ascending order, which finish_link_graph
  // produces.
  return std::binary_search(from.begin(), from.end(), target);
}

std::span<const PageIndex> LinkGraph::hyperlinks_from(PageIndex source) const {
  // Before the lists are filled, and for a source past the last page, the answer is an empty span.
  // Widening before the addition keeps the largest index from wrapping round to 0.
  if (std::size_t{source} + 1 >= hyperlink_start.size()) return {};
  return std::span<const PageIndex>(hyperlink_targets).subspan(
      hyperlink_start[source], hyperlink_start[source + 1] - hyperlink_start[source]);
}

std::vector<PagePair> LinkGraph::hyperlink_pairs() const {
  std::vector<PagePair> pairs;
  pairs.reserve(hyperlink_targets.size());
  for (PageIndex p = 0; std::size_t{p} + 1 < hyperlink_start.size(); ++p) {
    for (PageIndex t : hyperlinks_from(p)) pairs.emplace_back(p, t);
  }
  return pairs;
}

void LinkGraph::set_hyperlinks(const std::vector<PagePair>& pairs, std::size_t pages) {
  // Counts per source become start offsets by a running sum. For 3 pages and the pairs (0,2),
  // (2,0), (2,1) the starts are 0, 1, 1, 3 and the targets 2, 0, 1, so page 1 has an empty range.
  // Sources must be below `pages`. A source's targets keep the order of `pairs`, so they must come
  // in ascending order for links() to work.
  hyperlink_start.assign(pages + 1, 0);
  hyperlink_targets.clear();
  for (const auto& [source, target] : pairs) ++hyperlink_start[source + 1];
  for (std::size_t p = 0; p < pages; ++p) hyperlink_start[p + 1] += hyperlink_start[p];
  hyperlink_targets.resize(pairs.size());
  std::vector<std::uint32_t> fill(hyperlink_start.begin(), hyperlink_start.end() - 1);
  for (const auto& [source, target] : pairs) hyperlink_targets[fill[source]++] = target;
}

store::StoreResult<LinkGraph> build_link_graph(store::CrawlReader& reader,
                                               const std::vector<PageSummary>& summaries,
                                               const UrlIndex& index,
                                               const AnalysisProgressFn& progress,
                                               std::stop_token stop) {
  GraphBuilder builder(summaries);
  SitemapFiles<std::string> sitemaps;
  const core::CrawlConfig config = reader.crawl_config();
  std::uint64_t seen = 0;
  bool stopped = false;
  auto read = reader.all_links([&](const core::Link& link) {
    if (++seen % kProgressEveryLinks == 0) {
      if (progress) progress("links", kLinksProgress);
      // Returning false ends the read early; `stopped` tells this case apart from a scan that
      // reached its end.
      if ((stopped = stop.stop_requested())) return false;
    }
    if (link.kind == LinkKind::sitemap) {
      // The source of a sitemap link is the sitemap file, which is numbered by its URL and need
      // not be a page of the crawl.
      builder.add_listing(sitemaps.number(link.from), index.resolve(link.to));
      return true;
    }
    const PageIndex source = index.resolve(link.from);
    // add() drops links without a source page, so their target is not looked up. Likewise, the URL
    // of the target is tested against the crawl's site only when it is not a page.
    const PageIndex target = source == kNoPage ? kNoPage : index.resolve(link.to);
    builder.add(source, target, target == kNoPage && !core::url_utils::is_internal_url(link.to, config), link.kind,
                link.nofollow);
    return true;
  });
  if (!read) return core::fail(std::move(read).error());
  if (stopped) return core::fail(analysis_stopped());
  LinkGraph graph = builder.take();
  for (const auto& [url, count] : sitemaps.counts()) graph.sitemap_url_counts.emplace(url, count);
  return graph;
}

store::StoreResult<LinkGraph> build_link_graph(store::CrawlReader& reader,
                                               const std::vector<PageSummary>& summaries,
                                               std::span<const std::int64_t> page_ids,
                                               const UrlIndex& index,
                                               const AnalysisProgressFn& progress,
                                               std::stop_token stop) {
  // Reads the table from URL ids to pages once, then hands over to the overload that scans links
  // by id.
  auto ids = read_url_id_pages(reader, page_ids, index);
  if (!ids) return core::fail(std::move(ids).error());
  return build_link_graph(reader, summaries, *ids, progress, std::move(stop));
}

store::StoreResult<LinkGraph> build_link_graph(store::CrawlReader& reader,
                                               const std::vector<PageSummary>& summaries,
                                               const UrlIdPages& ids,
                                               const AnalysisProgressFn& progress,
                                               std::stop_token stop) {
  GraphBuilder builder(summaries);
  SitemapFiles<std::int64_t> sitemaps;
  std::uint64_t seen = 0;
  bool stopped = false;
  auto read = reader.all_link_ids([&](const store::LinkIds& link) {
    if (++seen % kProgressEveryLinks == 0) {
      if (progress) progress("links", kLinksProgress);
      if ((stopped = stop.stop_requested())) return false;
    }
    // A link with an end the table does not know is dropped here, before it could count as an
    // outlink or as a sitemap listing.
    if (!ids.known(link.from) || !ids.known(link.to)) return true;
    const LinkKind kind = core::link_kind_from_number(link.kind);
    if (kind == LinkKind::sitemap) {
      builder.add_listing(sitemaps.number(link.from), ids.page_at(link.to));
      return true;
    }
    const PageIndex source = ids.page_at(link.from);
    const PageIndex target = source == kNoPage ? kNoPage : ids.page_at(link.to);
    builder.add(source, target, !ids.internal(link.to), kind, link.nofollow);
    return true;
  });
  if (!read) return core::fail(std::move(read).error());
  if (stopped) return core::fail(analysis_stopped());
  LinkGraph graph = builder.take();
  // This scan knows sitemaps only by id, so one pass over the stored URLs finds their names. The
  // pass is spared when no sitemap listed anything.
  if (!sitemaps.counts().empty()) {
    std::unordered_map<std::int64_t, std::uint32_t> wanted(sitemaps.counts().begin(), sitemaps.counts().end());
    auto named = reader.all_urls([&](std::int64_t id, std::string_view url) {
      if (auto it = wanted.find(id); it != wanted.end()) graph.sitemap_url_counts.emplace(std::string(url), it->second);
      return true;
    });
    if (!named) return core::fail(std::move(named).error());
  }
  return graph;
}

void finish_link_graph(LinkGraph& graph, const std::vector<PageSummary>& summaries) {
  const std::size_t n = summaries.size();
  // A source whose links came in more than one run has its runs merged.
  std::vector<std::uint32_t> run_count(n, 0);
  bool repeated = false;
  // Notes whether any source has a second run; when none has, the whole merge below is skipped.
  for (const LinkGraph::Run& run : graph.runs) repeated |= ++run_count[run.source] > 1;
  std::vector<std::pair<PageIndex, std::uint8_t>> merged;
  std::vector<std::uint32_t> merged_start;
  std::vector<PageIndex> merged_source;
  if (repeated) {
    std::vector<std::uint32_t> order;
    for (std::uint32_t r = 0; r < graph.runs.size(); ++r) {
      if (run_count[graph.runs[r].source] > 1) order.push_back(r);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return graph.runs[a].source < graph.runs[b].source; });
    for (std::size_t k = 0; k < order.size();) {
      const PageIndex source = graph.runs[order[k]].source;
      const auto begin = merged.size();
      for (; k < order.size() && graph.runs[order[k]].source == source; ++k) {
        const LinkGraph::Run& run = graph.runs[order[k]];
        for (std::uint32_t e = run.begin; e < run.end; ++e) merged.emplace_back(graph.run_targets[e], graph.run_kinds[e]);
      }
      std::sort(merged.begin() + static_cast<std::ptrdiff_t>(begin), merged.end(),
                [](const auto& a, const auto& b) { return a.first < b.first; });
      // Compacts the sorted targets of one source in place, combining the kinds of equal ones. The
      // test `write > begin` keeps the first target from being merged into the last one of the
      // source before.
      std::size_t write = begin;
      for (std::size_t e = begin; e < merged.size(); ++e) {
        if (write > begin && merged[write - 1].first == merged[e].first) {
          merged[write - 1].second |= merged[e].second;
        } else {
          merged[write++] = merged[e];
        }
      }
      merged.resize(write);
      merged_source.push_back(source);
      merged_start.push_back(static_cast<std::uint32_t>(begin));
    }
    // The closing offset lets each_list read the range of entry m as merged_start[m] to
    // merged_start[m + 1], the last one included.
    merged_start.push_back(static_cast<std::uint32_t>(merged.size()));
  }
  // Every (source, distinct targets) list once.
  auto each_list = [&](const auto& visit) {
    for (const LinkGraph::Run& run : graph.runs) {
      if (run_count[run.source] > 1) continue;
      for (std::uint32_t e = run.begin; e < run.end; ++e) visit(run.source, graph.run_targets[e], graph.run_kinds[e]);
    }
    for (std::size_t m = 0; m < merged_source.size(); ++m) {
      for (std::uint32_t e = merged_start[m]; e < merged_start[m + 1]; ++e) {
        visit(merged_source[m], merged[e].first, merged[e].second);
      }
    }
  };

  graph.hyperlink_start.assign(n + 1, 0);
  // First of two passes: it counts, so that the second can place each target directly. The lists
  // do not come in page order, as merged sources follow the single runs. Targets are distinct
  // within a list, so each source adds one to unique_inlinks.
  each_list([&](PageIndex source, PageIndex target, std::uint8_t kinds) {
    ++graph.stats[target].unique_inlinks;
    if (kinds & LinkGraph::kHyperlink) ++graph.hyperlink_start[source + 1];
  });
  for (std::size_t p = 0; p < n; ++p) graph.hyperlink_start[p + 1] += graph.hyperlink_start[p];
  graph.hyperlink_targets.assign(graph.hyperlink_start[n], 0);
  // Which hyperlinks are score edges (every score edge is a hyperlink): a
  // bit beside each, so the runs can go before the score's edges are built.
  std::vector<bool> scored(graph.hyperlink_targets.size(), false);
  {
    // One write position per source, starting at its offset. Lists are visited with targets
    // ascending, so each source's slice comes out sorted.
    std::vector<std::uint32_t> hyper_fill(graph.hyperlink_start.begin(), graph.hyperlink_start.end() - 1);
    each_list([&](PageIndex source, PageIndex target, std::uint8_t kinds) {
      if (!(kinds & LinkGraph::kHyperlink)) return;
      const std::uint32_t at = hyper_fill[source]++;
      graph.hyperlink_targets[at] = target;
      scored[at] = (kinds & LinkGraph::kScoreEdge) != 0;
    });
  }
  // Swapped out, not assigned `{}`: that empties a vector but keeps its
  // capacity, and the runs are most of the scan's memory.
  std::vector<LinkGraph::Run>().swap(graph.runs);
  std::vector<PageIndex>().swap(graph.run_targets);
  std::vector<std::uint8_t>().swap(graph.run_kinds);
  std::vector<std::uint32_t>().swap(run_count);
  std::vector<std::pair<PageIndex, std::uint8_t>>().swap(merged);
  std::vector<std::uint32_t>().swap(merged_start);
  std::vector<PageIndex>().swap(merged_source);

  // The internal pages numbered consecutively in page order; score edges
  // join internal pages only. Walking the sources in page order groups the
  // edges by target with each group's sources ascending, and a source's
  // targets are distinct, as the score wants them.
  std::vector<std::uint32_t> node(n, kNoPage);
  std::vector<PageIndex> page_of_node;
  // With pages 0 and 2 internal and page 1 external, node is {0, kNoPage, 1} and page_of_node is
  // {0, 2}. GraphBuilder sets the score bit only between internal pages, so the kNoPage entries
  // are never used as a node.
  for (PageIndex i = 0; i < n; ++i) {
    if (summaries[i].has(is_internal)) {
      node[i] = static_cast<std::uint32_t>(page_of_node.size());
      page_of_node.push_back(i);
    }
  }
  const auto nodes = static_cast<std::uint32_t>(page_of_node.size());
  ScoreInEdges in;
  in.start.assign(std::size_t{nodes} + 1, 0);
  in.out_degree.assign(nodes, 0);
  auto each_score_edge = [&](const auto& visit) {
    for (PageIndex source = 0; source < n; ++source) {
      for (std::uint32_t k = graph.hyperlink_start[source]; k < graph.hyperlink_start[source + 1]; ++k) {
        if (scored[k]) visit(node[source], node[graph.hyperlink_targets[k]]);
      }
    }
  };
  // The edges are now stored by target: the edges 0 to 1 and 2 to 1 give node 1 the sources 0 and
  // 2, and raise the out-degree of nodes 0 and 2.
  each_score_edge([&](std::uint32_t from, std::uint32_t to) {
    ++in.start[to + 1];
    ++in.out_degree[from];
  });
  for (std::uint32_t k = 0; k < nodes; ++k) in.start[k + 1] += in.start[k];
  in.sources.resize(in.start[nodes]);
  {
    std::vector<std::uint32_t> fill(in.start.begin(), in.start.end() - 1);
    each_score_edge([&](std::uint32_t from, std::uint32_t to) { in.sources[fill[to]++] = from; });
  }
  std::vector<bool>().swap(scored);
  std::vector<std::uint32_t>().swap(node);

  // Repeated listings of a page by one sitemap collapse first, so sitemap_count is the number of
  // different sitemaps. It stops at the largest 16-bit value instead of wrapping to 0.
  sort_unique(graph.sitemap_pairs);
  for (const auto& [page, sitemap] : graph.sitemap_pairs) {
    std::uint16_t& count = graph.stats[page].sitemap_count;
    if (count < std::numeric_limits<std::uint16_t>::max()) ++count;
  }
  std::vector<PagePair>().swap(graph.sitemap_pairs);

  // AMP targets recorded in the summaries join the pairs found from links; a pair known from both
  // remains once.
  for (PageIndex i = 0; i < summaries.size(); ++i) {
    if (summaries[i].amp_target != kNoPage) graph.amp_pairs.emplace_back(i, summaries[i].amp_target);
  }
  sort_unique(graph.amp_pairs);

  const auto scores = scale_link_scores(compute_link_score(nodes, std::move(in), 0.85, 100, 1e-10));
  // A page that never answered (no status) takes part in the walk, since
  // links to it still spend their weight, but holds no rank of its own: a
  // start URL where nothing listens is not the site's strongest page.
  for (std::size_t k = 0; k < page_of_node.size(); ++k) {
    if (summaries[page_of_node[k]].status != 0) graph.stats[page_of_node[k]].link_score = scores[k];
  }
}

void link_findings(const LinkGraph& graph, const std::vector<PageSummary>& summaries,
                   FindingSink findings) {
  for (PageIndex i = 0; i < summaries.size(); ++i) {
    const PageSummary& page = summaries[i];
    // External pages and resources can have inlinks too, but get no findings here.
    if (!page.has(is_internal) || !page.has(is_html)) continue;
    const LinkStats& s = graph.stats[i];
    // These two findings exclude each other; the non-indexable one below is independent, so a page
    // can get it as well.
    if (s.follow_inlinks == 0 && s.nofollow_inlinks > 0) {
      findings.push_back({"links.nofollow_inlinks_only", page.url,
                          std::to_string(s.nofollow_inlinks) + " nofollow inlink(s)"});
    } else if (s.follow_inlinks > 0 && s.nofollow_inlinks > 0) {
      findings.push_back({"links.follow_and_nofollow_inlinks", page.url,
                          std::to_string(s.follow_inlinks) + " follow, " +
                              std::to_string(s.nofollow_inlinks) + " nofollow"});
    }
    // The sum is widened so that it cannot overflow, and it keeps out pages without any hyperlink
    // inlinks. When the condition holds, inlinks_from_non_indexable equals that sum.
    if (std::uint64_t{s.follow_inlinks} + s.nofollow_inlinks > 0 && s.inlinks_from_indexable == 0) {
      findings.push_back({"links.non_indexable_inlinks_only", page.url,
                          std::to_string(s.inlinks_from_non_indexable) +
                              " inlink(s) from non-indexable pages"});
    }
  }
  std::vector<PairFinding> triples;
  triples.reserve(graph.issues.size());
  for (const LinkIssue& issue : graph.issues) {
    triples.push_back({link_issue_finding(issue.code), issue.source, issue.target});
  }
  emit_pair_findings(findings, summaries, std::move(triples));
}

void emit_pair_findings(FindingSink findings, const std::vector<PageSummary>& summaries,
                        std::vector<PairFinding> triples) {
  auto key = [](const PairFinding& t) { return std::tie(t.id, t.source, t.target); };
  // Sorting makes the output independent of the order of the links and brings together the targets
  // of one finding and source. Removing repeats lets join_urls count distinct targets: source 4
  // with targets 9, 7, 9 under one id gives a single finding that names the URLs of 7 and 9.
  std::sort(triples.begin(), triples.end(),
            [&](const PairFinding& a, const PairFinding& b) { return key(a) < key(b); });
  triples.erase(std::unique(triples.begin(), triples.end(),
                            [&](const PairFinding& a, const PairFinding& b) { return key(a) == key(b); }),
                triples.end());
  for (std::size_t start = 0; start < triples.size();) {
    std::size_t end = start + 1;
    while (end < triples.size() && triples[end].id == triples[start].id &&
           triples[end].source == triples[start].source) {
      ++end;
    }
    findings.push_back({std::string(triples[start].id), summaries[triples[start].source].url,
                        join_urls(summaries, triples.data() + start, triples.data() + end)});
    start = end;
  }
}

}  // namespace quarnel::analysis
