/*
 * Groups pages by building (key, page index) pairs, sorting them and walking the runs of equal
 * keys; shared fields, identical content, identical SimHashes and keyword groups all go through
 * these same steps. Inside detect_duplicates the order of passes matters: the content pass marks
 * copies, the SimHash pass leaves those out and reduces each run to one page, and the neighbour
 * search sees only these pages. The result arrays run parallel to the summaries and hold kNoPage
 * until a pass fills a slot. Near-duplicate findings come last, read back from those arrays in
 * page order.
 */
#include "analysis/site/duplicates.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "analysis/site/simhash_neighbours.h"

namespace quarnel::analysis {

namespace {

using Candidates = std::vector<std::pair<std::uint64_t, PageIndex>>;

// Pairs compare by key and then by page index, so pages inside a run stand in ascending index
// order and the findings come out in the same order on every run.
void sort_candidates(Candidates& list) { std::sort(list.begin(), list.end()); }

// Calls visit(begin, end) for every run of equal keys, in key order.
template <class Visit>
void for_each_run(const Candidates& list, Visit&& visit) {
  // The list must already be sorted, or one key would be split over several runs. Keys 7, 7, 8
  // give visit(0, 2) and visit(2, 3); an empty list gives no call.
  for (std::size_t start = 0; start < list.size();) {
    std::size_t end = start + 1;
    while (end < list.size() && list[end].first == list[start].first) ++end;
    visit(start, end);
    start = end;
  }
}

struct Rank {
  const std::vector<PageSummary>& summaries;
  bool better(PageIndex a, PageIndex b) const { return ranks_before(summaries, a, b); }
};

// The similarity as a whole percentage, rounded half to even.
std::string percent(double similarity) {
  // The half-to-even rule comes from nearbyint under the default rounding mode. A distance of 56
  // bits gives 12.5, which prints as 12; 9 bits give 85.9375, which prints as 86.
  return std::to_string(static_cast<long long>(std::nearbyint(similarity * 100.0)));
}

}  // namespace

bool ranks_before(const std::vector<PageSummary>& summaries, PageIndex a, PageIndex b) {
  // Depths have 32 bits, so 2^32 lies above every depth a page can hold.
  auto order = [](const std::optional<std::uint32_t>& depth) { return depth ? *depth : std::uint64_t{1} << 32; };
  // The page index breaks ties, so two different pages never rank as equal and the choice of a
  // representative does not depend on scan order.
  return std::pair(order(summaries[a].depth), a) < std::pair(order(summaries[b].depth), b);
}

unsigned near_duplicate_distance(double s) {
  // The small addend keeps a product that should be whole from falling just under it and losing a
  // bit in floor. For 0.85 the product is 9.6, which gives 9; for 0.99 it is 0.64, which gives 0.
  double k = std::floor((1.0 - s) * 64.0 + 0.000000001);
  if (!(k > 0.0)) return 0;  // below 0, or not a number
  // The cap comes before the cast because converting a double too large for unsigned is undefined.
  // A similarity of -1 gives 128 here and becomes 64.
  if (k > 64.0) k = 64.0;
  // Each candidate is checked again with the formula that later computes the reported similarity,
  // so the addend above cannot let in a distance whose similarity is below s.
  for (unsigned d = static_cast<unsigned>(k); d >= 1; --d) {
    if (1.0 - static_cast<double>(d) / 64.0 >= s) return d;
  }
  return 0;
}

DuplicateResult detect_duplicates(const std::vector<PageSummary>& summaries, double s,
                                  FindingSink findings, unsigned workers) {
  using namespace summary_flag;
  const std::size_t n = summaries.size();
  DuplicateResult result;
  result.duplicate_of.assign(n, kNoPage);
  result.identical_to.assign(n, kNoPage);
  result.near_duplicate_of.assign(n, kNoPage);
  result.near_duplicate_similarity.assign(n, 0.0);
  const Rank rank{summaries};

  // Shared fields.
  struct Field {
    const char* id;
    std::uint64_t PageSummary::*hash;
  };
  static constexpr Field kFields[] = {
      {"page_titles.duplicate", &PageSummary::title_hash},
      {"meta_description.duplicate", &PageSummary::description_hash},
      {"meta_keywords.duplicate", &PageSummary::keywords_hash},
      {"h1.duplicate", &PageSummary::h1_hash},
      {"h2.duplicate", &PageSummary::h2_hash},
  };
  Candidates list;
  for (const Field& field : kFields) {
    list.clear();
    for (PageIndex i = 0; i < n; ++i) {
      const std::uint64_t key = summaries[i].*field.hash;
      // A zero hash is left out; otherwise all pages with a zero in this field would form one
      // large group.
      if (summaries[i].has(is_indexable_page) && key != 0) list.emplace_back(key, i);
    }
    sort_candidates(list);
    for_each_run(list, [&](std::size_t begin, std::size_t end) {
      if (end - begin < 2) return;
      const std::string detail = "shared with " + std::to_string(end - begin - 1) + " other page(s)";
      for (std::size_t k = begin; k < end; ++k) {
        findings.push_back({field.id, summaries[list[k].second].url, detail});
      }
    });
  }

  // Identical content.
  std::vector<bool> copy(n, false);
  list.clear();
  for (PageIndex i = 0; i < n; ++i) {
    const PageSummary& p = summaries[i];
    // Pages with a zero key or no words are left out, so empty pages are not reported as copies of
    // one another.
    if (p.has(is_indexable_page) && p.content_key != 0 && p.word_count != 0) {
      list.emplace_back(p.content_key, i);
    }
  }
  sort_candidates(list);
  for_each_run(list, [&](std::size_t begin, std::size_t end) {
    if (end - begin < 2) return;
    PageIndex representative = list[begin].second;
    // The run is in index order, not rank order, so the best page has to be searched for. With
    // depths 2, 1, 1 page 1 displaces page 0, and page 2 then loses to it on index.
    for (std::size_t k = begin + 1; k < end; ++k) {
      if (rank.better(list[k].second, representative)) representative = list[k].second;
    }
    // The representative is identical to the best of the others, never to itself.
    PageIndex second = kNoPage;
    // The run has at least two pages, so second is set when this loop ends and the URL lookup
    // below has a valid index.
    for (std::size_t k = begin; k < end; ++k) {
      const PageIndex m = list[k].second;
      if (m != representative && (second == kNoPage || rank.better(m, second))) second = m;
    }
    for (std::size_t k = begin; k < end; ++k) {
      const PageIndex m = list[k].second;
      // The representative keeps kNoPage in duplicate_of and is not marked as a copy, so it can
      // still take part in the SimHash pass on behalf of its group.
      if (m != representative) {
        result.duplicate_of[m] = representative;
        copy[m] = true;
      }
      result.identical_to[m] = m == representative ? second : representative;
      findings.push_back({"content.exact_duplicates", summaries[m].url,
                          "same content as " + summaries[result.identical_to[m]].url});
    }
  });

  // Identical SimHashes: one entry per distinct hash, its run's best page.
  list.clear();
  for (PageIndex i = 0; i < n; ++i) {
    const PageSummary& p = summaries[i];
    if (p.has(is_indexable_page) && p.simhash != 0 && p.word_count >= 10 && !copy[i]) {
      list.emplace_back(p.simhash, i);
    }
  }
  sort_candidates(list);
  std::vector<std::uint64_t> hashes;
  std::vector<std::uint32_t> representatives;
  for_each_run(list, [&](std::size_t begin, std::size_t end) {
    PageIndex best = list[begin].second;
    for (std::size_t k = begin + 1; k < end; ++k) {
      if (rank.better(list[k].second, best)) best = list[k].second;
    }
    // Runs arrive in key order, so hashes is ascending without repeats, and representatives[e] is
    // the page for hashes[e]. Both vectors must grow together, also for runs of one page.
    hashes.push_back(list[begin].first);
    representatives.push_back(best);
    if (end - begin < 2) return;
    PageIndex second = kNoPage;
    for (std::size_t k = begin; k < end; ++k) {
      const PageIndex m = list[k].second;
      if (m == best) continue;
      if (second == kNoPage || rank.better(m, second)) second = m;
      result.near_duplicate_of[m] = best;
      result.near_duplicate_similarity[m] = 1.0;
    }
    result.near_duplicate_of[best] = second;
    result.near_duplicate_similarity[best] = 1.0;
  });

  // Nearest other representative within the largest bit distance.
  const unsigned d_max = near_duplicate_distance(s);
  // Identical SimHashes are already recorded above, so they are reported even when the threshold
  // leaves no distance to search.
  if (d_max > 0 && hashes.size() >= 2) {
    const auto partners = nearest_simhash_neighbours(hashes, representatives, d_max, workers);
    for (std::size_t e = 0; e < hashes.size(); ++e) {
      const PageIndex r = representatives[e];
      // A page paired with an identical SimHash keeps that partner at 1.0, as no neighbour can be
      // closer. It still stands in the search, so other pages may name it.
      if (result.near_duplicate_of[r] != kNoPage || partners[e] == kNoPartner) continue;
      result.near_duplicate_of[r] = partner_page(partners[e]);
      result.near_duplicate_similarity[r] = 1.0 - static_cast<double>(partner_distance(partners[e])) / 64.0;
    }
  }

  for (PageIndex i = 0; i < n; ++i) {
    if (result.near_duplicate_of[i] == kNoPage) continue;
    findings.push_back({"content.near_duplicates", summaries[i].url,
                        percent(result.near_duplicate_similarity[i]) + "% similar to " +
                            summaries[result.near_duplicate_of[i]].url});
  }
  return result;
}

void cannibalization_findings(std::vector<std::pair<std::uint64_t, PageIndex>> pairs,
                              const std::vector<PageSummary>& summaries,
                              FindingSink findings) {
  // The pairs are taken by value because they are reordered here. A page should appear once per
  // key, since a repeated pair would be counted as another page.
  std::sort(pairs.begin(), pairs.end());
  for_each_run(pairs, [&](std::size_t begin, std::size_t end) {
    const std::size_t others = end - begin - 1;
    if (others == 0) return;
    for (std::size_t k = begin; k < end; ++k) {
      std::string named;
      std::size_t listed = 0;
      // Takes the first three others in index order and steps over the page itself. In a run of
      // pages 0 to 4, page 0 names 1, 2 and 3, while page 4 names 0, 1 and 2.
      for (std::size_t o = begin; o < end && listed < 3; ++o) {
        if (o == k) continue;
        if (!named.empty()) named += ", ";
        named += summaries[pairs[o].second].url;
        ++listed;
      }
      std::string detail =
          others <= 3 ? named : std::to_string(others) + " other pages, e.g. " + named;
      findings.push_back({"content.keyword_cannibalization", summaries[pairs[k].second].url,
                          std::move(detail)});
    }
  });
}

}  // namespace quarnel::analysis
