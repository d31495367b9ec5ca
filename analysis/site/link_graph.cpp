#include "analysis/site/link_graph.h"

#include <algorithm>
#include <limits>

#include "analysis/site/link_score.h"

namespace quarnel::analysis {

namespace {

using core::LinkKind;
using namespace summary_flag;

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
  if (target.has(is_redirect)) return LinkIssueCode::to_redirect;
  if (target.status >= 400 && target.status <= 499) return LinkIssueCode::to_client_error;
  if (target.status >= 500) return LinkIssueCode::to_server_error;
  if (target.status == 200 && !target.has(is_indexable)) return LinkIssueCode::to_non_indexable;
  return std::nullopt;
}

class GraphBuilder {
 public:
  GraphBuilder(const std::vector<PageSummary>& summaries, const UrlIndex& index)
      : summaries_(summaries), index_(index) {
    graph_.stats.resize(summaries.size());
  }

  void add(const core::Link& link) {
    if (link.kind == LinkKind::sitemap) {
      graph_.has_sitemap_links = true;
      ++graph_.sitemap_url_counts[link.from];
      const PageIndex listed = index_.resolve(link.to);
      if (listed != kNoPage) {
        auto [it, added] = sitemap_ids_.try_emplace(link.from, static_cast<PageIndex>(sitemap_ids_.size()));
        graph_.sitemap_pairs.emplace_back(listed, it->second);
      }
      return;
    }
    const PageIndex source = index_.resolve(link.from);
    if (source == kNoPage || !summaries_[source].has(is_internal)) return;
    const PageIndex target = index_.resolve(link.to);
    switch (link.kind) {
      case LinkKind::canonical:
      case LinkKind::next:
      case LinkKind::prev:
      case LinkKind::hreflang:
        return;
      default:
        break;
    }
    LinkStats& from = graph_.stats[source];
    ++from.outlinks;
    if (target == kNoPage) {
      // A same-host link to an uncrawled URL counts as an outlink only.
      if (url_authority(link.to) != url_authority(link.from)) ++from.external_outlinks;
      return;
    }
    const PageSummary& to = summaries_[target];
    // A crawled external page still gets its inlinks; only score edges and
    // hyperlink issues need an internal target.
    if (!to.has(is_internal)) ++from.external_outlinks;
    if (target == source) return;
    ++graph_.stats[target].inlinks;
    graph_.unique_pairs.emplace_back(source, target);
    if (link.kind == LinkKind::amp) {
      graph_.amp_pairs.emplace_back(source, target);
      return;
    }
    const PageSummary& page = summaries_[source];
    if (link.kind != LinkKind::hyperlink) {
      if (!page.has(is_html)) return;
      switch (link.kind) {
        case LinkKind::image:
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
    graph_.hyperlink_pairs.emplace_back(source, target);
    LinkStats& into = graph_.stats[target];
    const bool followed = !link.nofollow && !page.has(nofollow);
    ++(followed ? into.follow_inlinks : into.nofollow_inlinks);
    ++(page.has(is_indexable) ? into.inlinks_from_indexable : into.inlinks_from_non_indexable);
    if (!to.has(is_internal)) return;
    if (followed) graph_.score_edges.emplace_back(source, target);
    if (page.has(is_html)) {
      if (auto code = hyperlink_issue(to)) issue(source, *code, target);
    }
  }

  LinkGraph take() { return std::move(graph_); }

 private:
  void issue(PageIndex source, LinkIssueCode code, PageIndex target) {
    graph_.issues.push_back({source, code, target});
  }

  const std::vector<PageSummary>& summaries_;
  const UrlIndex& index_;
  LinkGraph graph_;
  std::unordered_map<std::string, PageIndex> sitemap_ids_;
};

std::string join_urls(const std::vector<PageSummary>& summaries, const PairFinding* begin,
                      const PairFinding* end) {
  const std::size_t count = static_cast<std::size_t>(end - begin);
  std::string urls;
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
  return "links.to_redirect";
}

std::string_view url_authority(std::string_view url) {
  if (auto scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  return url.substr(0, url.find_first_of("#/?"));
}

bool LinkGraph::links(PageIndex source, PageIndex target) const {
  return std::binary_search(hyperlink_pairs.begin(), hyperlink_pairs.end(), PagePair{source, target});
}

std::span<const PagePair> LinkGraph::hyperlinks_from(PageIndex source) const {
  const auto begin = std::lower_bound(hyperlink_pairs.begin(), hyperlink_pairs.end(), PagePair{source, 0});
  const auto end = std::lower_bound(begin, hyperlink_pairs.end(), PagePair{source + 1, 0});
  return {begin, end};
}

store::StoreResult<LinkGraph> build_link_graph(store::CrawlReader& reader,
                                               const std::vector<PageSummary>& summaries,
                                               const UrlIndex& index,
                                               const AnalysisProgressFn& progress) {
  GraphBuilder builder(summaries, index);
  std::uint64_t seen = 0;
  auto read = reader.all_links([&](const core::Link& link) {
    if (++seen % kProgressEveryLinks == 0 && progress) progress("links", kLinksProgress);
    builder.add(link);
    return true;
  });
  if (!read) return core::fail(std::move(read).error());
  return builder.take();
}

void finish_link_graph(LinkGraph& graph, const std::vector<PageSummary>& summaries) {
  sort_unique(graph.unique_pairs);
  for (const auto& [source, target] : graph.unique_pairs) ++graph.stats[target].unique_inlinks;
  graph.unique_pairs = {};

  sort_unique(graph.hyperlink_pairs);

  sort_unique(graph.sitemap_pairs);
  for (const auto& [page, sitemap] : graph.sitemap_pairs) {
    std::uint16_t& count = graph.stats[page].sitemap_count;
    if (count < std::numeric_limits<std::uint16_t>::max()) ++count;
  }
  graph.sitemap_pairs = {};

  for (PageIndex i = 0; i < summaries.size(); ++i) {
    if (summaries[i].amp_target != kNoPage) graph.amp_pairs.emplace_back(i, summaries[i].amp_target);
  }
  sort_unique(graph.amp_pairs);

  // The internal pages numbered consecutively in page order.
  std::vector<std::uint32_t> node(summaries.size(), kNoPage);
  std::vector<PageIndex> page_of_node;
  for (PageIndex i = 0; i < summaries.size(); ++i) {
    if (summaries[i].has(is_internal)) {
      node[i] = static_cast<std::uint32_t>(page_of_node.size());
      page_of_node.push_back(i);
    }
  }
  std::vector<ScoreEdge> edges;
  edges.reserve(graph.score_edges.size());
  for (const auto& [source, target] : graph.score_edges) edges.emplace_back(node[source], node[target]);
  graph.score_edges = {};
  const auto scores =
      scale_link_scores(compute_link_score(static_cast<std::uint32_t>(page_of_node.size()),
                                           std::move(edges), 0.85, 100, 1e-10));
  for (std::size_t k = 0; k < page_of_node.size(); ++k) graph.stats[page_of_node[k]].link_score = scores[k];
}

void link_findings(const LinkGraph& graph, const std::vector<PageSummary>& summaries,
                   std::vector<Finding>& findings) {
  for (PageIndex i = 0; i < summaries.size(); ++i) {
    const PageSummary& page = summaries[i];
    if (!page.has(is_internal) || !page.has(is_html)) continue;
    const LinkStats& s = graph.stats[i];
    if (s.follow_inlinks == 0 && s.nofollow_inlinks > 0) {
      findings.push_back({"links.nofollow_inlinks_only", page.url,
                          std::to_string(s.nofollow_inlinks) + " nofollow inlink(s)"});
    } else if (s.follow_inlinks > 0 && s.nofollow_inlinks > 0) {
      findings.push_back({"links.follow_and_nofollow_inlinks", page.url,
                          std::to_string(s.follow_inlinks) + " follow, " +
                              std::to_string(s.nofollow_inlinks) + " nofollow"});
    }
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

void emit_pair_findings(std::vector<Finding>& findings, const std::vector<PageSummary>& summaries,
                        std::vector<PairFinding> triples) {
  auto key = [](const PairFinding& t) { return std::tie(t.id, t.source, t.target); };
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
