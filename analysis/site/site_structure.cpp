/*
 * Derives findings from how pages point at each other: redirects, canonicals, hreflang, AMP pairs
 * and sitemaps. References between pages are page indexes, which also index the summaries and the
 * link graph's stats, so these must describe the same pages in the same order. The first four
 * groups run from one entry point and share no state but the sink; the sitemap checks are a
 * separate call. Pages named by a canonical or hreflang are marked in a first pass, and those
 * without inlinks are reported in a second.
 */
#include "analysis/site/site_structure.h"

#include <algorithm>
#include <unordered_map>

#include "core/text/ascii.h"

namespace quarnel::analysis {

namespace {

using namespace summary_flag;

// The most redirecting pages one walk visits, the starting page included. A walk that would go on
// to a 65th is reported as a loop.
constexpr int kRedirectSteps = 64;

void redirect_findings(const std::vector<PageSummary>& summaries, FindingSink findings) {
  for (PageIndex start = 0; start < summaries.size(); ++start) {
    const PageSummary& first = summaries[start];
    if (!first.has(is_internal) || !first.has(is_redirect)) continue;
    std::uint64_t hops = 0;
    PageIndex current = start;
    PageIndex end_page = kNoPage;
    std::uint16_t end_status = 0;
    bool loop = false;
    // Follows the chain from page to page until it leaves the redirecting pages, comes back to its
    // start or runs out of steps. Hops add up over the pages: A with 1 hop to B and B with 1 hop
    // to C give A "2 redirects", while B alone stays at 1 and gets no chain finding.
    for (int steps_left = kRedirectSteps;;) {
      const PageSummary& page = summaries[current];
      hops += page.redirect_hops;
      if (page.has(redirect_loop)) {
        loop = true;
        break;
      }
      const PageIndex t = page.redirect_target;
      // The chain leaves the known pages here, so the status recorded with the redirect is used.
      // end_page stays kNoPage, which leaves the URL out of the error detail and skips the
      // canonical check.
      if (t == kNoPage) {
        end_status = page.final_status;
        break;
      }
      if (t == start) {
        loop = true;
        break;
      }
      if (!summaries[t].has(is_redirect)) {
        end_page = t;
        end_status = summaries[t].status;
        break;
      }
      // Catches a cycle that does not contain the start: in A to B to C to B, the walk from A
      // never meets A again and ends only by this count.
      if (--steps_left == 0) {
        loop = true;
        break;
      }
      current = t;
    }
    // A loop has no end page or final status, so none of the findings below apply to it.
    if (loop) {
      findings.push_back({"response_codes.redirect_loop", first.url, std::nullopt});
      continue;
    }
    if (hops > 1) {
      findings.push_back({"response_codes.redirect_chain", first.url, std::to_string(hops) + " redirects"});
    }
    if (end_status >= 400) {
      std::string detail = "ends in " + std::to_string(end_status);
      if (end_page != kNoPage) detail += " " + summaries[end_page].url;
      findings.push_back({"response_codes.redirect_to_error", first.url, std::move(detail)});
    }
    if (end_page != kNoPage && summaries[end_page].has(canonicalised)) {
      findings.push_back({"response_codes.redirect_canonical_chain", first.url,
                          summaries[end_page].url + " is canonicalised elsewhere"});
    }
  }
}

void canonical_findings(const std::vector<PageSummary>& summaries, const LinkGraph& graph,
                        FindingSink findings) {
  const std::size_t n = summaries.size();
  std::vector<PageIndex> canonical(n, kNoPage);
  for (PageIndex i = 0; i < n; ++i) {
    // Pages that are not canonicalised keep kNoPage, which ends the walks below and excludes them
    // from the target checks.
    if (summaries[i].has(canonicalised)) canonical[i] = summaries[i].canonical_target;
  }
  // Pages on a cycle of the canonical map, found iteratively.
  enum : std::uint8_t { unvisited, on_path, finished };
  std::vector<std::uint8_t> state(n, unvisited);
  std::vector<bool> on_loop(n, false);
  std::vector<PageIndex> path;
  for (PageIndex start = 0; start < n; ++start) {
    if (state[start] != unvisited) continue;
    path.clear();
    PageIndex p = start;
    // Each page is walked once over all starts, because a walk stops at any page already visited.
    // Stopping at a page on the current path means a new cycle; stopping at a finished one means
    // that its cycle, if any, was marked earlier.
    while (p != kNoPage && state[p] == unvisited) {
      state[p] = on_path;
      path.push_back(p);
      p = canonical[p];
    }
    if (p != kNoPage && state[p] == on_path) {
      // Only the part of the path from the meeting page on is the cycle. For A to B to C to B the
      // path is A, B, C and the walk stops at B, so B and C are marked while A, which merely leads
      // in, is not.
      auto from = std::find(path.begin(), path.end(), p);
      for (auto it = from; it != path.end(); ++it) on_loop[*it] = true;
    }
    for (PageIndex q : path) state[q] = finished;
  }

  // Marks the targets of internal HTML pages' canonicals. It has to be complete before the
  // unlinked check, as a page may be named by one that comes later in the list.
  std::vector<bool> named(n, false);
  for (PageIndex i = 0; i < n; ++i) {
    const PageSummary& page = summaries[i];
    if (page.has(is_internal) && page.has(is_html) && page.has(canonical_invalid) && page.canonical_url) {
      // No search engine can index a target it cannot fetch.
      findings.push_back({"canonicals.non_indexable_canonical", page.url,
                          *page.canonical_url + " is not an http(s) URL"});
      continue;
    }
    const PageIndex t = canonical[i];
    if (!page.has(is_internal) || !page.has(is_html) || t == kNoPage) continue;
    const PageSummary& target = summaries[t];
    named[t] = true;
    if (on_loop[i]) {
      // A page on a loop gets this instead of the chain finding, although its target is
      // canonicalised as well.
      findings.push_back({"canonicals.canonical_loop", page.url, "loops through " + target.url});
    } else if (target.has(canonicalised)) {
      findings.push_back({"canonicals.canonical_chain", page.url,
                          target.url + " is canonicalised to another URL"});
    }
    // A target that is not indexable but is canonicalised does not count by that alone, since the
    // loop or chain finding already covers it. A redirect, a robots block or a status other than
    // 200 still adds this finding beside the other.
    if (target.has(is_redirect) || target.has(blocked_by_robots) ||
        (!target.has(is_indexable) && !target.has(canonicalised)) || target.status != 200) {
      findings.push_back({"canonicals.non_indexable_canonical", page.url, target.url + " is not indexable"});
    }
  }
  for (PageIndex i = 0; i < n; ++i) {
    const PageSummary& page = summaries[i];
    if (named[i] && page.has(is_internal) && !page.has(is_start_url) && graph.stats[i].inlinks == 0) {
      findings.push_back({"canonicals.unlinked", page.url, "only reachable through canonical declarations"});
    }
  }
}

void hreflang_findings(const std::vector<PageSummary>& summaries, const UrlIndex& index,
                       const LinkGraph& graph, FindingSink findings) {
  struct Triple {
    PageIndex source, target;
    std::uint32_t language;
  };
  std::vector<Triple> triples;
  std::unordered_map<std::string, std::uint32_t> languages;
  for (PageIndex i = 0; i < summaries.size(); ++i) {
    for (const auto& [language, url] : summaries[i].hreflang) {
      const PageIndex t = index.resolve(url);
      if (t == kNoPage) continue;
      // Languages are numbered by their lowercase form, so "en-GB" and "en-gb" compare as equal.
      auto [it, added] = languages.try_emplace(core::text::ascii_lower(language),
                                               static_cast<std::uint32_t>(languages.size()));
      triples.push_back({i, t, it->second});
    }
  }
  // One triple per (source, target): the first in document order.
  std::stable_sort(triples.begin(), triples.end(), [](const Triple& a, const Triple& b) {
    return std::pair(a.source, a.target) < std::pair(b.source, b.target);
  });
  triples.erase(std::unique(triples.begin(), triples.end(),
                            [](const Triple& a, const Triple& b) {
                              return a.source == b.source && a.target == b.target;
                            }),
                triples.end());
  // Gives the language under which s annotates t, or nothing if s does not point to t. Asked with
  // s equal to t, it gives the page's language for itself.
  auto language_of = [&](PageIndex s, PageIndex t) -> std::optional<std::uint32_t> {
    auto it = std::lower_bound(triples.begin(), triples.end(), std::pair(s, t),
                               [](const Triple& a, const std::pair<PageIndex, PageIndex>& key) {
                                 return std::pair(a.source, a.target) < key;
                               });
    if (it == triples.end() || it->source != s || it->target != t) return std::nullopt;
    return it->language;
  };

  std::vector<bool> named(summaries.size(), false);
  std::vector<PairFinding> pairs;
  for (const Triple& tr : triples) {
    // Self references are skipped only here; they stay in the list because the language comparison
    // below looks them up.
    if (tr.source == tr.target) continue;
    const PageSummary& target = summaries[tr.target];
    // Set before the status checks, so a target that fails them still counts as named for the
    // unlinked check.
    named[tr.target] = true;
    if (target.status != 200) {
      pairs.push_back({"hreflang.non_200_urls", tr.source, tr.target});
      continue;
    }
    if (!target.has(is_html)) continue;
    if (const auto back = language_of(tr.target, tr.source)) {
      const auto own = language_of(tr.source, tr.source);
      // If S calls itself "en" and T points back to S as "de", the pair is inconsistent. Without a
      // self reference on S there is nothing to compare, and the return link passes.
      if (own && *own != *back) pairs.push_back({"hreflang.inconsistent_return_links", tr.source, tr.target});
    } else {
      pairs.push_back({"hreflang.missing_return_links", tr.source, tr.target});
    }
    // These two checks do not depend on the return link, so one pair can yield several findings.
    if (target.has(canonicalised)) pairs.push_back({"hreflang.non_canonical_return_links", tr.source, tr.target});
    if (target.has(noindex)) pairs.push_back({"hreflang.noindex_return_links", tr.source, tr.target});
  }
  for (PageIndex i = 0; i < summaries.size(); ++i) {
    const PageSummary& page = summaries[i];
    if (named[i] && page.has(is_internal) && !page.has(is_start_url) && graph.stats[i].inlinks == 0) {
      findings.push_back({"hreflang.unlinked_urls", page.url, "only reachable through hreflang"});
    }
  }
  emit_pair_findings(findings, summaries, std::move(pairs));
}

void amp_findings(const std::vector<PageSummary>& summaries, const LinkGraph& graph,
                  FindingSink findings) {
  std::vector<PairFinding> pairs;
  for (const auto& [p, a] : graph.amp_pairs) {
    if (p == a) continue;
    const PageSummary& amp = summaries[a];
    if (!amp.has(is_internal)) continue;
    // The AMP page must name p as its canonical target; having no target counts as missing too.
    // This finding belongs to the AMP page, the status finding below to the page that refers to
    // it. A 200 page without the is_amp flag gets neither.
    if (amp.status == 200 && amp.has(is_amp) && amp.canonical_target != p) {
      pairs.push_back({"amp.missing_non_amp_return_link", a, p});
    } else if (amp.status != 200) {
      pairs.push_back({"amp.non_200", p, a});
    }
  }
  emit_pair_findings(findings, summaries, std::move(pairs));
}

}  // namespace

void structure_findings(const std::vector<PageSummary>& summaries, const UrlIndex& index,
                        const LinkGraph& graph, FindingSink findings) {
  redirect_findings(summaries, findings);
  canonical_findings(summaries, graph, findings);
  hreflang_findings(summaries, index, graph, findings);
  amp_findings(summaries, graph, findings);
}

// A sitemap with exactly kMaxSitemapUrls entries is not listed. The result follows the hash map's
// order, so a caller that needs a fixed order must sort it.
std::vector<std::pair<std::string, std::uint32_t>> oversized_sitemaps(
    const std::unordered_map<std::string, std::uint32_t>& sitemap_url_counts) {
  std::vector<std::pair<std::string, std::uint32_t>> out;
  for (const auto& [url, count] : sitemap_url_counts) {
    if (count > kMaxSitemapUrls) out.emplace_back(url, count);
  }
  return out;
}

void sitemap_findings(const std::vector<PageSummary>& summaries, const LinkGraph& graph,
                      FindingSink findings) {
  // Without this return, a site with no sitemap links would have each of its indexable pages
  // reported as not in a sitemap.
  if (!graph.has_sitemap_links) return;
  auto oversized = oversized_sitemaps(graph.sitemap_url_counts);
  std::sort(oversized.begin(), oversized.end());
  for (const auto& [url, count] : oversized) {
    findings.push_back({"sitemaps.too_many_urls", url, std::to_string(count) + " URLs"});
  }
  for (PageIndex i = 0; i < summaries.size(); ++i) {
    const PageSummary& page = summaries[i];
    if (!page.has(is_internal)) continue;
    const LinkStats& s = graph.stats[i];
    if (s.sitemap_count > 0) {
      findings.push_back({"sitemaps.in_sitemap", page.url, std::nullopt});
      if (s.sitemap_count >= 2) {
        findings.push_back({"sitemaps.in_multiple_sitemaps", page.url,
                            std::to_string(s.sitemap_count) + " sitemaps"});
      }
      // The status finding takes precedence: a page that redirects or is not 200 is not also
      // reported as non-indexable.
      if (page.status != 200 || page.has(is_redirect)) {
        findings.push_back({"sitemaps.non_200_in_sitemap", page.url, "status " + std::to_string(page.status)});
      } else if (!page.has(is_indexable)) {
        findings.push_back({"sitemaps.non_indexable_in_sitemap", page.url, std::nullopt});
      }
      // Checked apart from the status, so a listed page that answers 404 and has no inlinks gets
      // both findings. The start URL is exempt, as it needs no link to be found.
      if (s.inlinks == 0 && !page.has(is_start_url)) {
        findings.push_back({"sitemaps.orphan_urls", page.url, std::nullopt});
      }
    } else if (page.has(is_indexable_page)) {
      findings.push_back({"sitemaps.not_in_sitemap", page.url, std::nullopt});
    }
  }
}

}  // namespace quarnel::analysis
