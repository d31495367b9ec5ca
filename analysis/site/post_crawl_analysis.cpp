#include "analysis/site/post_crawl_analysis.h"

#include <algorithm>
#include <numeric>

#include "analysis/site/duplicates.h"
#include "analysis/site/english_dictionary.h"
#include "analysis/site/geo_site.h"
#include "analysis/site/link_opportunities.h"
#include "analysis/site/site_structure.h"
#include "analysis/site/url_index.h"
#include "core/text/unicode.h"

namespace quarnel::analysis {

const std::array<std::string_view, 58> POST_CRAWL_FINDING_IDS = {
    "content.exact_duplicates",
    "content.near_duplicates",
    "content.keyword_cannibalization",
    "links.internal_link_opportunities",
    "content.spelling_errors",
    "page_titles.duplicate",
    "meta_description.duplicate",
    "meta_keywords.duplicate",
    "h1.duplicate",
    "h2.duplicate",
    "response_codes.redirect_chain",
    "response_codes.redirect_loop",
    "response_codes.redirect_to_error",
    "response_codes.redirect_canonical_chain",
    "links.follow_and_nofollow_inlinks",
    "links.nofollow_inlinks_only",
    "links.non_indexable_inlinks_only",
    "links.to_redirect",
    "links.to_client_error",
    "links.to_server_error",
    "links.to_non_indexable",
    "canonicals.non_indexable_canonical",
    "canonicals.unlinked",
    "canonicals.canonical_chain",
    "canonicals.canonical_loop",
    "hreflang.non_200_urls",
    "hreflang.unlinked_urls",
    "hreflang.missing_return_links",
    "hreflang.inconsistent_return_links",
    "hreflang.non_canonical_return_links",
    "hreflang.noindex_return_links",
    "images.broken_images",
    "javascript.pages_with_blocked_resources",
    "amp.non_200",
    "amp.missing_non_amp_return_link",
    "sitemaps.in_sitemap",
    "sitemaps.not_in_sitemap",
    "sitemaps.non_indexable_in_sitemap",
    "sitemaps.non_200_in_sitemap",
    "sitemaps.orphan_urls",
    "sitemaps.in_multiple_sitemaps",
    "sitemaps.too_many_urls",
    "geo.llms_txt_missing",
    "geo.ai_bots_blocked",
    "geo.bot_gptbot",
    "geo.bot_oai_searchbot",
    "geo.bot_chatgpt_user",
    "geo.bot_claudebot",
    "geo.bot_anthropic_ai",
    "geo.bot_perplexitybot",
    "geo.bot_perplexity_user",
    "geo.bot_google_extended",
    "geo.bot_ccbot",
    "geo.bot_bytespider",
    "geo.bot_amazonbot",
    "geo.bot_applebot_extended",
    "geo.bot_meta_externalagent",
    "geo.bot_duckassistbot",
};

namespace {

using namespace summary_flag;

constexpr std::uint64_t kMostReserved = 4000000;
constexpr std::size_t kProgressEvery = 2048;
constexpr std::size_t kMisspellingsInDetail = 20;
// Records read ahead of their write-back: the store writes out pending
// pages before every read, so reading a batch first keeps that to one
// flush per batch.
constexpr std::size_t kWriteBackBatch = 256;

// Both absent, or both present and numerically equal (not-a-number never is).
bool same_number(const std::optional<double>& a, const std::optional<double>& b) {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

template <class T>
bool replace(T& stored, T value) {
  if (stored == value) return false;
  stored = std::move(value);
  return true;
}

bool replace_number(std::optional<double>& stored, const std::optional<double>& value) {
  if (same_number(stored, value)) return false;
  stored = value;
  return true;
}

std::optional<std::string> url_of(const std::vector<PageSummary>& summaries, PageIndex page) {
  if (page == kNoPage) return std::nullopt;
  return summaries[page].url;
}

// The derived values of one page; true when any changed.
bool apply_derived(core::PageRecord& record, PageIndex i, const std::vector<PageSummary>& summaries,
                   const LinkGraph& graph, const DuplicateResult& duplicates) {
  const PageSummary& s = summaries[i];
  const LinkStats& stats = graph.stats[i];
  bool changed = false;
  changed |= replace(record.inlinks, stats.inlinks);
  changed |= replace(record.unique_inlinks, stats.unique_inlinks);
  changed |= replace(record.outlinks, stats.outlinks);
  changed |= replace(record.external_outlinks, stats.external_outlinks);
  changed |= replace_number(record.link_score, stats.link_score);
  changed |= replace(record.in_sitemap, stats.sitemap_count > 0);
  changed |= replace(record.duplicate_of, url_of(summaries, duplicates.duplicate_of[i]));
  const PageIndex near = duplicates.near_duplicate_of[i];
  changed |= replace(record.near_duplicate_of, url_of(summaries, near));
  changed |= replace_number(record.near_duplicate_similarity,
                            near == kNoPage ? std::nullopt
                                            : std::optional<double>(duplicates.near_duplicate_similarity[i]));
  changed |= replace_number(record.readability, s.readability);
  changed |= replace(record.main_keyword, s.main_keyword);
  changed |= replace(record.spelling_errors, s.spelling_errors);
  changed |= replace(record.title_px, s.title_px);
  changed |= replace(record.desc_px, s.desc_px);
  if (s.non_indexable_reason && record.indexability == core::Indexability::non_indexable &&
      (!record.indexability_reason || core::text::trim_white_space(*record.indexability_reason).empty())) {
    changed |= replace(record.indexability_reason, s.non_indexable_reason);
  }
  return changed;
}

void resolve_targets(std::vector<PageSummary>& summaries, const UrlIndex& index) {
  for (PageIndex i = 0; i < summaries.size(); ++i) {
    PageSummary& s = summaries[i];
    for (auto [url, target] : {std::pair{&s.redirect_url, &s.redirect_target},
                               std::pair{&s.canonical_url, &s.canonical_target},
                               std::pair{&s.amp_url, &s.amp_target}}) {
      PageIndex found = *url ? index.resolve(**url) : kNoPage;
      *target = found == i ? kNoPage : found;
      url->reset();  // not used after this step
    }
  }
}

// Sorted by URL in byte order; of equal URLs the first in storage order stays.
void order_summaries(std::vector<PageSummary>& summaries) {
  std::vector<std::uint32_t> order(summaries.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return summaries[a].url < summaries[b].url;
  });
  std::vector<PageSummary> sorted;
  sorted.reserve(summaries.size());
  for (std::uint32_t k : order) {
    if (!sorted.empty() && sorted.back().url == summaries[k].url) continue;
    sorted.push_back(std::move(summaries[k]));
  }
  summaries = std::move(sorted);
}

std::string joined(const std::vector<std::string>& words, std::size_t limit) {
  std::string out;
  for (std::size_t k = 0; k < words.size() && k < limit; ++k) {
    if (k > 0) out += ", ";
    out += words[k];
  }
  return out;
}

}  // namespace

store::StoreResult<void> run_post_crawl_analysis(store::CrawlReader& reader,
                                                 store::CrawlWriter& writer,
                                                 const core::CrawlConfig& config,
                                                 const AnalysisProgressFn& progress) {
  auto report = [&](std::string_view label, float percent) {
    if (progress) progress(label, percent);
  };

  // Start.
  report("pages", 0.0f);
  SummaryContext context;
  {
    auto count = reader.page_count();
    std::uint64_t total = count ? *count : 1;
    if (total == 0) total = 1;
    context.total_pages = total;
    context.summaries.reserve(static_cast<std::size_t>(std::min(total, kMostReserved)));
  }
  for (const std::string& start : config.start_urls) context.start_urls.insert(start_url_key(start));
  if (const WordChecker* dictionary = english_dictionary()) context.speller = Speller{dictionary, {}};
  context.progress = progress;

  // Summaries, in storage order, then by URL.
  if (auto r = reader.all_page_records([&](const core::PageRecord& page) {
        return summarize_page(context, page);
      });
      !r) {
    return r;
  }
  context.speller.reset();
  std::vector<PageSummary> summaries = std::move(context.summaries);
  order_summaries(summaries);
  const UrlIndex index(summaries);
  resolve_targets(summaries, index);

  // Links.
  report("links", 25.0f);
  auto built = build_link_graph(reader, summaries, index, progress);
  if (!built) return core::fail(std::move(built).error());
  LinkGraph graph = std::move(*built);
  finish_link_graph(graph, summaries);

  // Duplicates.
  report("duplicates", 50.0f);
  std::vector<Finding> findings;
  for (const PageSummary& s : summaries) {
    if (s.spelling_errors.empty()) continue;
    findings.push_back({"content.spelling_errors", s.url, joined(s.spelling_errors, kMisspellingsInDetail)});
  }
  const DuplicateResult duplicates =
      detect_duplicates(summaries, config.thresholds.near_duplicate_similarity, findings);
  {
    std::vector<std::pair<std::uint64_t, PageIndex>> keys;
    for (PageIndex i = 0; i < summaries.size(); ++i) {
      const PageSummary& s = summaries[i];
      if (s.has(is_indexable_page) && s.keyword_key != 0 && duplicates.duplicate_of[i] == kNoPage) {
        keys.emplace_back(s.keyword_key, i);
      }
    }
    cannibalization_findings(std::move(keys), summaries, findings);
  }

  // Structure.
  report("structure", 65.0f);
  link_findings(graph, summaries, findings);
  structure_findings(summaries, index, graph, findings);
  sitemap_findings(summaries, graph, findings);
  {
    auto facts = reader.site_facts();
    if (!facts) return core::fail(std::move(facts).error());
    if (*facts) geo_site_findings(summaries, **facts, findings);
  }

  // Opportunities.
  report("opportunities", 66.0f);
  std::vector<LinkOpportunity> opportunities;
  if (auto search = prepare_opportunity_search(summaries)) {
    if (auto r = reader.all_page_records([&](const core::PageRecord& page) {
          return scan_page_for_opportunities(page, *search, summaries, index, graph);
        });
        !r) {
      return r;
    }
    opportunities = select_link_opportunities(*search, summaries, findings);
  }

  // Write-back of the changed page records.
  report("pages-write", 75.0f);
  const float pages = static_cast<float>(std::max<std::size_t>(summaries.size(), 1));
  std::vector<std::pair<PageIndex, core::PageRecord>> batch;
  batch.reserve(kWriteBackBatch);
  std::size_t processed = 0;
  for (std::size_t begin = 0; begin < summaries.size(); begin += kWriteBackBatch) {
    const std::size_t end = std::min(summaries.size(), begin + kWriteBackBatch);
    batch.clear();
    for (std::size_t i = begin; i < end; ++i) {
      auto record = reader.page_record(summaries[i].url);
      if (!record) return core::fail(std::move(record).error());
      if (*record) batch.emplace_back(static_cast<PageIndex>(i), std::move(**record));
    }
    std::size_t next = 0;
    for (std::size_t i = begin; i < end; ++i) {
      if (next < batch.size() && batch[next].first == i) {
        core::PageRecord& record = batch[next++].second;
        if (apply_derived(record, static_cast<PageIndex>(i), summaries, graph, duplicates)) {
          if (auto r = writer.write_page(record); !r) return r;
        }
      }
      if (++processed % kProgressEvery == 0) {
        report("pages-write", 75.0f + 20.0f * static_cast<float>(processed) / pages);
      }
    }
  }

  // The owned findings and the opportunity rows.
  report("issues", 95.0f);
  std::vector<std::string> owned(POST_CRAWL_FINDING_IDS.begin(), POST_CRAWL_FINDING_IDS.end());
  if (auto r = writer.replace_findings(owned, findings); !r) return r;
  if (auto r = writer.replace_link_opportunities(opportunities); !r) return r;
  report("done", 100.0f);
  return {};
}

}  // namespace quarnel::analysis
