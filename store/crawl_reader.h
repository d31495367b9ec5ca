// CrawlReader and CrawlWriter: the two interfaces through which the rest of
// the system reads and writes a crawl file. The slot order is fixed; every
// implementation lists its operations in this order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "core/config/crawl_config.h"
#include "core/records/crawl_facts.h"
#include "core/records/link.h"
#include "core/records/page_record.h"
#include "store/analysis_reads.h"
#include "store/bot_hits.h"
#include "store/card_scenarios.h"
#include "store/cards.h"
#include "store/finding.h"
#include "store/finding_catalogue.h"
#include "store/imported_data.h"
#include "store/link_opportunities.h"
#include "store/page_blob.h"
#include "store/stored_html.h"

namespace quarnel::store {

class CrawlFile;
class FindingExclusions;

template <class T>
using Visitor = std::function<bool(const T&)>;

class CrawlReader {
 public:
  virtual ~CrawlReader() = default;
  /* 1 */ virtual StoreResult<std::uint64_t> page_count() = 0;
  /* 2 */ virtual StoreResult<std::optional<core::PageRecord>> page_record(
      const std::string& url) = 0;
  /* 3 */ virtual StoreResult<void> all_page_records(const Visitor<core::PageRecord>& visitor) = 0;
  /* 4 */ virtual StoreResult<void> all_links(const Visitor<core::Link>& visitor) = 0;
  /* 5 */ virtual StoreResult<std::vector<core::Link>> links_to(const std::string& url) = 0;
  /* 6 */ virtual StoreResult<std::vector<core::Link>> links_from(const std::string& url) = 0;
  /* 7 */ virtual StoreResult<std::vector<Finding>> all_findings() = 0;
  /* 8 */ virtual StoreResult<void> all_link_opportunities(
      const Visitor<LinkOpportunity>& visitor) = 0;
  /* 9 */ virtual StoreResult<std::optional<core::SiteFacts>> site_facts() = 0;
  /* 10 */ virtual StoreResult<std::optional<std::uint8_t>> health_score() = 0;
  /* 11 */ virtual std::optional<FindingDefinition> finding_definition(const std::string&) {
    return std::nullopt;
  }
  /* 12 */ virtual StoreResult<std::optional<std::pair<std::uint64_t, std::uint64_t>>>
  health_page_counts() = 0;
  /* 13 */ virtual StoreResult<std::vector<ImportSource>> import_sources() = 0;
  /* 14 */ virtual StoreResult<std::vector<ImportColumn>> import_columns(
      const std::string& source) = 0;
  /* 15 */ virtual StoreResult<void> all_import_values(const Visitor<ImportValue>& visitor) = 0;
  /* 16 */ virtual StoreResult<std::optional<ImportRef>> import_priority() = 0;
  /* 17 */ virtual StoreResult<std::optional<LogImportSummary>> log_import_summary() = 0;
  /* 18 */ virtual StoreResult<void> all_bot_hits(const Visitor<BotHit>& visitor) = 0;
  /* 19 */ virtual StoreResult<void> all_bot_days(const Visitor<BotDay>& visitor) = 0;
  /* 20 */ virtual StoreResult<void> cards(const Visitor<CardRow>& visitor) = 0;
  /* 21 */ virtual StoreResult<std::vector<CardProperty>> card_properties(
      const std::string& url) = 0;
  /* 22 */ virtual StoreResult<void> all_card_properties(const Visitor<CardProperty>& visitor) = 0;
  /* 23 */ virtual StoreResult<std::vector<Scenario>> scenarios() = 0;
  /* 24 */ virtual StoreResult<std::vector<TestRun>> runs() = 0;
  // The configuration the crawl was run with (its start URLs tell the
  // start pages apart from other depth-0 pages).
  /* 25 */ virtual core::CrawlConfig crawl_config() = 0;
  // The first `limit` rows of links_to, links_from and all_findings, for
  // readers that keep no more than that (a reader may read just as many).
  /* 26 */ virtual StoreResult<std::vector<core::Link>> links_to_at_most(const std::string& url,
                                                                       std::uint64_t limit) {
    return first_rows(links_to(url), limit);
  }
  /* 27 */ virtual StoreResult<std::vector<core::Link>> links_from_at_most(const std::string& url,
                                                                         std::uint64_t limit) {
    return first_rows(links_from(url), limit);
  }
  /* 28 */ virtual StoreResult<std::vector<Finding>> findings_at_most(std::uint64_t limit) {
    return first_rows(all_findings(), limit);
  }
  // The page's stored HTML, none when none was stored (records carry none).
  /* 29 */ virtual StoreResult<std::optional<StoredHtml>> page_html(const std::string&) {
    return std::optional<StoredHtml>();
  }

  // The post-crawl analysis' reads. A reader without URL ids gives every
  // record as a summary row of id 0 with the record and no summary (the
  // default), and has no URL or link rows by id (the defaults fail).
  /* 30 */ virtual StoreResult<void> all_page_summaries(const std::function<bool(StoredSummary&)>& visitor);
  /* 31 */ virtual StoreResult<void> all_urls(
      const std::function<bool(std::int64_t id, std::string_view url)>& visitor);
  /* 32 */ virtual StoreResult<void> all_link_ids(const std::function<bool(const LinkIds&)>& visitor);
  // The records still encoded, in storage order, for readers that decode on
  // several threads (decode_page_record reads one); the default fails.
  /* 33 */ virtual StoreResult<void> all_stored_pages(const std::function<bool(StoredPage page)>& visitor);
  // The crawl file behind the reader, for reads that ask its tables
  // directly, and the exclusions of findings the reader applies to what it
  // gives; none for a reader without them (the defaults).
  /* 34 */ virtual CrawlFile* stored_file() { return nullptr; }
  /* 35 */ virtual const FindingExclusions* finding_exclusions() const { return nullptr; }
  // Every record as all_page_records gives it, with the links the crawl
  // stored for a parsed page whose record keeps none (an HTML page's links
  // live in the link table); the default asks links_from for each such page.
  using PageWithLinks = std::function<bool(const core::PageRecord&, const std::vector<core::Link>&)>;
  /* 36 */ virtual StoreResult<void> all_page_records_with_links(const PageWithLinks& visitor);
  // The links of `kinds` whose target begins with `to_prefix` (any target
  // for an empty one), in storage order; the default filters all_links.
  /* 37 */ virtual StoreResult<void> links_of_kinds(std::span<const core::LinkKind> kinds, std::string_view to_prefix,
                                                    const Visitor<core::Link>& visitor);
  // The links of `kind` with a non-empty anchor, by URL ids, in storage
  // order; the default fails, as all_link_ids does.
  /* 38 */ virtual StoreResult<void> all_link_anchors(core::LinkKind kind,
                                                      const std::function<bool(const LinkAnchor&)>& visitor);
  // The first `limit` links to `url` that its inlinks figure counts, in
  // link order: of a kind core::counts_as_link counts, from another page,
  // an internal one (a page's own canonical or hreflang tag is none). Every
  // list of a page's inlinks reads these; the default filters links_to.
  /* 39 */ virtual StoreResult<std::vector<core::Link>> counted_links_to_at_most(const std::string& url,
                                                                               std::uint64_t limit);
  // Whether the crawl knows `url`: a page, or a link's target it did not
  // fetch. The default asks for the page's record.
  /* 40 */ virtual StoreResult<bool> holds_url(const std::string& url);

 private:
  template <class T>
  static StoreResult<std::vector<T>> first_rows(StoreResult<std::vector<T>> rows, std::uint64_t limit) {
    if (rows.ok() && rows->size() > limit) rows->resize(static_cast<std::size_t>(limit));
    return rows;
  }
};

class CrawlWriter {
 public:
  virtual ~CrawlWriter() = default;
  /* 1 */ virtual StoreResult<void> write_page(const core::PageRecord& record) = 0;
  /* 2 */ virtual StoreResult<void> write_links(const std::vector<core::Link>& links) = 0;
  /* 3 */ virtual StoreResult<void> write_findings(const std::vector<Finding>& findings) = 0;
  /* 4 */ virtual StoreResult<void> clear_findings(const std::optional<std::string>& prefix) = 0;
  /* 5 */ virtual StoreResult<void> replace_link_opportunities(
      const std::vector<LinkOpportunity>& records) = 0;
  /* 6 */ virtual StoreResult<void> set_site_facts(const core::SiteFacts& facts) = 0;
  /* 7 */ virtual StoreResult<void> insert_import_values(
      const ImportSource& source, const std::vector<ImportColumn>& columns,
      const std::vector<ImportValue>& values) = 0;
  /* 8 */ virtual StoreResult<void> delete_import_source(const std::string& name) = 0;
  /* 9 */ virtual StoreResult<void> set_import_priority(const std::optional<ImportRef>& ref) = 0;
  /* 10 */ virtual StoreResult<void> replace_log_import(const LogImportSummary& summary,
                                                        const std::vector<BotHit>& hits,
                                                        const std::vector<BotDay>& days) = 0;
  /* 11 */ virtual StoreResult<void> clear_log_import() = 0;
  /* 12 */ virtual StoreResult<void> replace_cards(const std::vector<CardRow>& rows) = 0;
  /* 13 */ virtual StoreResult<void> upsert_card_properties(
      const std::vector<CardProperty>& props) = 0;
  /* 14 */ virtual StoreResult<void> save_scenario(const Scenario& scenario) = 0;
  /* 15 */ virtual StoreResult<void> delete_scenario(const std::string& id) = 0;
  /* 16 */ virtual StoreResult<void> save_run(const TestRun& run) = 0;
  // Clears the ids beginning with any of `prefixes` and writes `findings` in
  // one transaction; acceptances keep covering what is written again.
  /* 17 */ virtual StoreResult<void> replace_findings(const std::vector<std::string>& prefixes,
                                                      const std::vector<Finding>& findings) = 0;
  // The same for exactly the ids given (an id that merely begins with one of
  // them keeps its findings), each cleared once.
  /* 18 */ virtual StoreResult<void> replace_findings_of_ids(const std::vector<std::string>& ids,
                                                             const std::vector<Finding>& findings) = 0;
  // New site values for the pages rows of these URL ids, in one transaction;
  // a writer without URL ids has none (the default fails).
  /* 19 */ virtual StoreResult<void> update_site_values(
      std::span<const std::pair<std::int64_t, SiteValues>> rows);
  // replace_findings with the findings handed over slice by slice by `next`
  // (false: no more), in one transaction. The default gathers the slices
  // and calls replace_findings.
  /* 20 */ virtual StoreResult<void> replace_findings_in_slices(const std::vector<std::string>& prefixes,
                                                                const std::function<bool(FindingSlice&)>& next);
  // update_site_values with the rows handed over slice by slice by `next`
  // (false: no more), in one transaction. The default gathers the slices
  // and calls update_site_values.
  using SiteValueRows = std::vector<std::pair<std::int64_t, SiteValues>>;
  /* 21 */ virtual StoreResult<void> update_site_values_in_slices(const std::function<bool(SiteValueRows&)>& next);
};

}  // namespace quarnel::store
