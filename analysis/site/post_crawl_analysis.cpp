#include "analysis/site/post_crawl_analysis.h"

#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <numeric>
#include <thread>

#include "analysis/page_completion.h"
#include "analysis/page_summary_codec.h"
#include "analysis/site/duplicates.h"
#include "analysis/site/english_dictionary.h"
#include "analysis/site/geo_site.h"
#include "analysis/site/link_opportunities.h"
#include "analysis/site/site_findings.h"
#include "analysis/site/site_structure.h"
#include "analysis/site/url_index.h"
#include "core/text/unicode.h"
#include "store/crawl_file.h"
#include "store/page_stream.h"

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
// Pages rows handed to the store at a time; all of them go in one
// transaction.
constexpr std::size_t kRowUpdateBatch = 16384;
constexpr std::size_t kFindingSlice = 10000;

// The threads of the passes that decode records: the machine's, less the
// one that reads them.
unsigned analysis_threads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 16u);
}

std::optional<std::string> url_of(const std::vector<PageSummary>& summaries, PageIndex page) {
  if (page == kNoPage) return std::nullopt;
  return summaries[page].url;
}

// The site values the analysis found for page i.
store::SiteValues site_values(PageIndex i, const std::vector<PageSummary>& summaries, const LinkGraph& graph,
                              const DuplicateResult& duplicates) {
  const LinkStats& stats = graph.stats[i];
  const PageIndex near = duplicates.near_duplicate_of[i];
  return {stats.inlinks,
          stats.unique_inlinks,
          stats.outlinks,
          stats.external_outlinks,
          stats.link_score,
          stats.sitemap_count > 0,
          url_of(summaries, duplicates.identical_to[i]),
          url_of(summaries, near),
          near == kNoPage ? std::nullopt : std::optional<double>(duplicates.near_duplicate_similarity[i])};
}

// A fingerprint of site values that is equal exactly for equal values (0
// and -0 alike), so that a page's row is written only when they change
// without holding every row's values for the whole run.
std::uint64_t fingerprint(const store::SiteValues& v) {
  std::string bytes;
  bytes.reserve(96);
  auto put = [&](std::uint64_t x) { bytes.append(reinterpret_cast<const char*>(&x), sizeof x); };
  auto number = [&](const std::optional<double>& d) {
    put(d ? 1 : 0);
    put(d ? std::bit_cast<std::uint64_t>(*d == 0.0 ? 0.0 : *d) : 0);
  };
  auto text = [&](const std::optional<std::string>& t) {
    // The row keeps an empty text as none.
    const bool present = t && !t->empty();
    put(present ? t->size() + 1 : 0);
    if (present) bytes += *t;
  };
  put(v.inlinks);
  put(v.unique_inlinks);
  put(v.outlinks);
  put(v.external_outlinks);
  number(v.link_score);
  put(v.in_sitemap ? 1 : 0);
  text(v.duplicate_of);
  text(v.near_duplicate_of);
  number(v.near_duplicate_similarity);
  return XXH3_64bits(bytes.data(), bytes.size());
}

// The record's values from the whole analysis: its own and the site's;
// true when any changed.
bool apply_derived(core::PageRecord& record, const PageSummary& summary, store::SiteValues values) {
  bool changed = apply_page_values(record, summary);
  if (!(store::site_values_of(record) == values)) {
    store::apply_site_values(record, std::move(values));
    changed = true;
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
      // Not used after this step, but for a canonical that names no page,
      // which the structure checks report.
      if (url != &s.canonical_url || !s.has(summary_flag::canonical_invalid)) url->reset();
    }
  }
}

// What the run keeps per page beside its summary, in the same order.
struct PageRows {
  std::vector<std::int64_t> ids;            // URL ids; 0 from a reader without them
  std::vector<std::uint64_t> stored;        // fingerprints of the rows' site values
  std::vector<bool> rewrite;                // records whose own values are out of date
};

// Sorted by URL in byte order; of equal URLs the first in storage order
// stays. The summaries and their rows are moved in place.
void order_summaries(std::vector<PageSummary>& summaries, PageRows& rows) {
  const std::size_t n = summaries.size();
  std::vector<std::uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return summaries[a].url < summaries[b].url;
  });
  // Position k takes the element at order[k]: follow each cycle once.
  std::vector<bool> placed(n, false);
  for (std::size_t start = 0; start < n; ++start) {
    if (placed[start]) continue;
    std::size_t k = start;
    PageSummary summary = std::move(summaries[k]);
    const std::int64_t id = rows.ids[k];
    const std::uint64_t stored = rows.stored[k];
    const bool rewrite = rows.rewrite[k];
    for (;;) {
      placed[k] = true;
      const std::size_t from = order[k];
      if (from == start) break;
      summaries[k] = std::move(summaries[from]);
      rows.ids[k] = rows.ids[from];
      rows.stored[k] = rows.stored[from];
      rows.rewrite[k] = rows.rewrite[from];
      k = from;
    }
    summaries[k] = std::move(summary);
    rows.ids[k] = id;
    rows.stored[k] = stored;
    rows.rewrite[k] = rewrite;
  }
  std::size_t write = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (write > 0 && summaries[write - 1].url == summaries[k].url) continue;
    if (write != k) {
      summaries[write] = std::move(summaries[k]);
      rows.ids[write] = rows.ids[k];
      rows.stored[write] = rows.stored[k];
      rows.rewrite[write] = rows.rewrite[k];
    }
    ++write;
  }
  summaries.resize(write);
  rows.ids.resize(write);
  rows.stored.resize(write);
  rows.rewrite.resize(write);
}

// The record of a page whose stored summary does not read, the summary
// named as damaged to the crawl file; none when the record does not read
// either (its read names it).
store::StoreResult<std::optional<core::PageRecord>> rebuild_from_record(store::CrawlReader& reader,
                                                                       const store::StoredSummary& page,
                                                                       const std::string& error) {
  store::DamagedRecord damaged{page.id, page.url, error, std::string(store::kDamagedSummary), false};
  if (store::CrawlFile* file = reader.stored_file()) {
    file->report_damaged(std::move(damaged));
  } else {
    store::warn_damaged_value(damaged);
  }
  return reader.page_record(page.url);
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
                                                 const AnalysisProgressFn& progress,
                                                 std::stop_token stop) {
  auto report = [&](std::string_view label, float percent) {
    if (progress) progress(label, percent);
  };
  const auto stopped = [&] { return stop.stop_requested(); };

  // Start.
  report("pages", 0.0f);
  SummaryContext context;
  PageRows rows;
  {
    auto count = reader.page_count();
    std::uint64_t total = count ? *count : 1;
    if (total == 0) total = 1;
    context.total_pages = total;
    const auto reserved = static_cast<std::size_t>(std::min(total, kMostReserved));
    context.summaries.reserve(reserved);
    rows.ids.reserve(reserved);
    rows.stored.reserve(reserved);
  }
  context.start_urls = start_url_keys(config);
  context.progress = progress;

  // Summaries, in storage order, then by URL: the ones the per-page step
  // stored, and for pages stored without one, from their records (which
  // then need their own values written when those changed).
  bool speller_asked = false;
  bool by_id = true;
  store::StoreResult<void> unreadable;
  if (auto r = reader.all_page_summaries([&](store::StoredSummary& page) {
        if (stopped()) return false;
        bool rewrite = false;
        std::optional<PageSummary> summary;
        if (page.summary) {
          auto decoded = decode_page_summary(*page.summary, page.url);
          if (decoded && summary_words_out_of_date(*decoded)) {
            // Its keyword was cut by other segmenters: made again from the
            // record, as a page stored without a summary is.
            auto record = reader.page_record(page.url);
            if (!record) {
              unreadable = core::fail(std::move(record).error());
              return false;
            }
            page.record = std::move(*record);
          } else if (decoded) {
            summary = std::move(*decoded);
          } else {
            // Damaged: named, and the page is summarised from its record, as
            // a page stored without a summary is.
            auto record = rebuild_from_record(reader, page, decoded.error());
            if (!record) {
              unreadable = core::fail(std::move(record).error());
              return false;
            }
            page.record = std::move(*record);
          }
        }
        if (summary) {
          // The start URLs are the analysis' own, not those of the crawl
          // that stored the summary.
          summary->flags &= static_cast<std::uint16_t>(~is_start_url);
          if (matches_start_url(context, summary->url)) summary->flags |= is_start_url;
          add_summary(context, std::move(*summary));
        } else if (page.record) {
          if (!speller_asked) {
            speller_asked = true;
            add_spellers(context);
          }
          summarize_page(context, *page.record);
          rewrite = apply_page_values(*page.record, context.summaries.back());
        } else {
          return true;
        }
        by_id &= page.id > 0;
        rows.ids.push_back(page.id);
        rows.stored.push_back(fingerprint(page.site));
        rows.rewrite.push_back(rewrite);
        return true;
      });
      !r) {
    return r;
  }
  if (!unreadable) return unreadable;
  if (stopped()) return core::fail(analysis_stopped());
  context.speller.reset();
  context.british_speller.reset();
  context.any_english_speller.reset();
  std::vector<PageSummary> summaries = std::move(context.summaries);
  by_id &= !summaries.empty();
  order_summaries(summaries, rows);
  const UrlIndex index(summaries);
  resolve_targets(summaries, index);

  // Links.
  report("links", 25.0f);
  // The URL ids' pages, kept for the link texts of the opportunities.
  UrlIdPages url_ids;
  if (by_id) {
    auto read = read_url_id_pages(reader, rows.ids, index);
    if (!read) return core::fail(std::move(read).error());
    url_ids = std::move(*read);
  }
  auto built = by_id ? build_link_graph(reader, summaries, url_ids, progress, stop)
                     : build_link_graph(reader, summaries, index, progress, stop);
  if (!built) return core::fail(std::move(built).error());
  LinkGraph graph = std::move(*built);
  finish_link_graph(graph, summaries);

  // Duplicates.
  if (stopped()) return core::fail(analysis_stopped());
  report("duplicates", 50.0f);
  SiteFindings findings(summaries, index);
  for (const PageSummary& s : summaries) {
    if (s.spelling_errors.empty()) continue;
    findings.add({"content.spelling_errors", s.url, joined(s.spelling_errors, kMisspellingsInDetail)});
  }
  DuplicateResult duplicates =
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
  if (stopped()) return core::fail(analysis_stopped());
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
  if (stopped()) return core::fail(analysis_stopped());
  report("opportunities", 66.0f);
  std::vector<LinkOpportunity> opportunities;
  // The texts of the hyperlinks that hold a keyword, by source page: a
  // mention inside one is already a link.
  auto with_link_texts = [&](OpportunitySearch& search) -> store::StoreResult<void> {
    if (by_id) {
      // By URL ids: no URL text read or looked up per link.
      return reader.all_link_anchors(core::LinkKind::hyperlink, [&](const store::LinkAnchor& link) {
        if (!url_ids.known(link.from) || !url_ids.known(link.to)) return true;
        const PageIndex source = url_ids.page_at(link.from);
        if (source != kNoPage && summaries[source].has(is_indexable_page)) {
          add_link_anchor(search, source, link.anchor, summaries[source].word_language());
        }
        return true;
      });
    }
    const core::LinkKind hyperlinks[] = {core::LinkKind::hyperlink};
    return reader.links_of_kinds(hyperlinks, "", [&](const core::Link& link) {
      if (link.anchor.empty()) return true;
      const PageIndex source = index.resolve(link.from);
      if (source != kNoPage && summaries[source].has(is_indexable_page)) {
        add_link_anchor(search, source, link.anchor, summaries[source].word_language());
      }
      return true;
    });
  };
  // Copies, canonicalised and tracking addresses stand for the page a user would link.
  const std::vector<PageIndex> stand_ins =
      opportunity_stand_ins(summaries, duplicates.duplicate_of, config.url_rewrite);
  if (auto search = prepare_opportunity_search(summaries, stand_ins)) {
    if (auto r = with_link_texts(*search); !r) return r;
    // A reader of URL ids hands the records over encoded: they are decoded,
    // searched and counted on several threads, and their best mentions kept
    // in storage order. That needs every record to be its own source, as in
    // a crawl file; should two be one, the search is made again one record
    // after the other.
    bool one_source_twice = false;
    if (by_id) {
      prepare_mention_tally(*search, graph);
      std::vector<bool> seen(summaries.size(), false);
      auto scanned = store::map_stored_pages<PageCandidates>(
          [&](const auto& visitor) { return reader.all_stored_pages(visitor); },
          [&](const store::StoredPage& page) -> store::StoreResult<PageCandidates> {
            thread_local MentionScratch scratch;
            auto record = store::decode_page_record(page.blob);
            if (!record) {
              // Damaged: reported, and the search goes on without it.
              if (page.file) page.file->report_damaged_record(page.id, {}, record.error());
              return PageCandidates{};
            }
            return tally_page_mentions(*record, *search, summaries, index, graph, scratch);
          },
          [&](PageCandidates found) {
            if (stopped()) return false;
            if (found.source != kNoPage) {
              if (seen[found.source]) {
                one_source_twice = true;
                return false;
              }
              seen[found.source] = true;
            }
            keep_page_candidates(found, *search, graph);
            return true;
          },
          analysis_threads());
      if (!scanned) return scanned;
      if (stopped()) return core::fail(analysis_stopped());
      if (one_source_twice) {
        search = prepare_opportunity_search(summaries, stand_ins);
        if (auto r = with_link_texts(*search); !r) return r;
      } else {
        finish_mention_tally(*search);
      }
    }
    if (!by_id || one_source_twice) {
      if (auto r = reader.all_page_records([&](const core::PageRecord& page) {
            return !stopped() && scan_page_for_opportunities(page, *search, summaries, index, graph);
          });
          !r) {
        return r;
      }
      if (stopped()) return core::fail(analysis_stopped());
    }
    opportunities = select_link_opportunities(*search, summaries, findings);
  }
  url_ids = UrlIdPages();

  // Write-back: the site values into the pages rows that changed, and the
  // records whose own values changed (those stored without a summary, or
  // every record of a reader without URL ids) written whole.
  report("pages-write", 75.0f);
  const float pages = static_cast<float>(std::max<std::size_t>(summaries.size(), 1));
  // The rows that changed, by URL id: written in id order, each B-tree page
  // of `pages` is visited once rather than once per batch.
  std::vector<std::pair<std::int64_t, PageIndex>> changed_rows;
  std::vector<std::pair<PageIndex, core::PageRecord>> batch;
  batch.reserve(kWriteBackBatch);
  std::size_t processed = 0;
  for (std::size_t begin = 0; begin < summaries.size(); begin += kWriteBackBatch) {
    // What is written by then stays: the figures read as pending until a
    // whole analysis has run.
    if (stopped()) return core::fail(analysis_stopped());
    const std::size_t end = std::min(summaries.size(), begin + kWriteBackBatch);
    batch.clear();
    for (std::size_t i = begin; i < end; ++i) {
      if (by_id && !rows.rewrite[i]) continue;
      auto record = reader.page_record(summaries[i].url);
      if (!record) return core::fail(std::move(record).error());
      if (*record) batch.emplace_back(static_cast<PageIndex>(i), std::move(**record));
    }
    std::size_t next = 0;
    for (std::size_t i = begin; i < end; ++i) {
      const auto page = static_cast<PageIndex>(i);
      if (next < batch.size() && batch[next].first == page) {
        core::PageRecord& record = batch[next++].second;
        if (apply_derived(record, summaries[i], site_values(page, summaries, graph, duplicates))) {
          if (auto r = writer.write_page(record); !r) return r;
        }
      } else if (by_id && !rows.rewrite[i]) {
        if (fingerprint(site_values(page, summaries, graph, duplicates)) != rows.stored[i]) {
          changed_rows.emplace_back(rows.ids[i], page);
        }
      }
      if (++processed % kProgressEvery == 0) {
        report("pages-write", 75.0f + 20.0f * static_cast<float>(processed) / pages);
      }
    }
  }
  if (!changed_rows.empty()) {
    std::sort(changed_rows.begin(), changed_rows.end());
    std::size_t next = 0;
    auto written = writer.update_site_values_in_slices([&](store::CrawlWriter::SiteValueRows& slice) {
      if (next == changed_rows.size()) return false;
      const std::size_t end = std::min(changed_rows.size(), next + kRowUpdateBatch);
      for (; next < end; ++next) {
        const auto [id, page] = changed_rows[next];
        slice.emplace_back(id, site_values(page, summaries, graph, duplicates));
      }
      return true;
    });
    if (!written) return written;
  }

  // The owned findings and the opportunity rows; the graph, the duplicates
  // and the summaries (but for their URLs, which the findings take over)
  // are not needed any more, and their memory goes first.
  graph = LinkGraph();
  duplicates = DuplicateResult();
  {
    std::vector<std::string> urls;
    urls.reserve(summaries.size());
    for (PageSummary& s : summaries) urls.push_back(std::move(s.url));
    findings.keep_urls(std::move(urls));
    summaries = std::vector<PageSummary>();
  }
  if (stopped()) return core::fail(analysis_stopped());
  report("issues", 95.0f);
  std::vector<std::string> owned(POST_CRAWL_FINDING_IDS.begin(), POST_CRAWL_FINDING_IDS.end());
  findings.sort(rows.ids);
  if (auto r = writer.replace_findings_in_slices(owned,
                                                 [&](store::FindingSlice& slice) {
                                                   return findings.next_slice(slice, kFindingSlice, rows.ids);
                                                 });
      !r) {
    return r;
  }
  if (auto r = writer.replace_link_opportunities(opportunities); !r) return r;
  report("done", 100.0f);
  return {};
}

}  // namespace quarnel::analysis
