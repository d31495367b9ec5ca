/*
 * Carries out the reader and writer slots for one open crawl file. Calls go one of two ways:
 * straight to the CrawlFile, or to a free function of the store namespace that is handed access_,
 * which wraps the same file. Errors come back to the caller unchanged as StoreResult. Most slots
 * add nothing on the way; the page count, the health values, the link lists and the joint walk
 * over pages and links do some work of their own.
 */
#include "store/crawl_file_io.h"

#include "store/findings.h"
#include "store/links_read.h"
#include "store/url_grid.h"

namespace quarnel::store {

StoreResult<void> CrawlFileIo::write_page(const core::PageRecord& record) {
  return file_->write_page(record);
}
StoreResult<void> CrawlFileIo::write_links(const std::vector<core::Link>& links) {
  return file_->write_links(links);
}
StoreResult<void> CrawlFileIo::write_findings(const std::vector<Finding>& findings) {
  return file_->write_findings(findings);
}
// The store:: prefix is needed here and in the slots below that share a name with a free function.
// Inside the class the plain name finds the member first and hides the free function, so the call
// would not compile with these arguments.
StoreResult<void> CrawlFileIo::clear_findings(const std::optional<std::string>& prefix) {
  return store::clear_findings(access_, prefix);
}
StoreResult<void> CrawlFileIo::replace_link_opportunities(
    const std::vector<LinkOpportunity>& records) {
  return store::replace_link_opportunities(access_, records);
}
StoreResult<void> CrawlFileIo::set_site_facts(const core::SiteFacts& facts) {
  return file_->set_site_facts(facts);
}
StoreResult<void> CrawlFileIo::insert_import_values(const ImportSource& source,
                                                    const std::vector<ImportColumn>& columns,
                                                    const std::vector<ImportValue>& values) {
  return store::insert_import_values(access_, source, columns, values);
}
StoreResult<void> CrawlFileIo::delete_import_source(const std::string& name) {
  return store::delete_import_source(access_, name);
}
StoreResult<void> CrawlFileIo::set_import_priority(const std::optional<ImportRef>& ref) {
  return store::set_import_priority(access_, ref);
}
StoreResult<void> CrawlFileIo::replace_log_import(const LogImportSummary& summary,
                                                  const std::vector<BotHit>& hits,
                                                  const std::vector<BotDay>& days) {
  return store::replace_log_import(access_, summary, hits, days);
}
StoreResult<void> CrawlFileIo::clear_log_import() {
  return store::clear_log_import(access_);
}
StoreResult<void> CrawlFileIo::replace_cards(const std::vector<CardRow>& rows) {
  return store::replace_cards(access_, rows);
}
StoreResult<void> CrawlFileIo::upsert_card_properties(const std::vector<CardProperty>& props) {
  return store::upsert_card_properties(access_, props);
}
StoreResult<void> CrawlFileIo::save_scenario(const Scenario& scenario) {
  return store::save_scenario(access_, scenario);
}
StoreResult<void> CrawlFileIo::delete_scenario(const std::string& id) {
  return store::delete_scenario(access_, id);
}
StoreResult<void> CrawlFileIo::save_run(const TestRun& run) {
  return store::save_run(access_, run);
}
StoreResult<void> CrawlFileIo::replace_findings(const std::vector<std::string>& prefixes,
                                                const std::vector<Finding>& findings) {
  return store::replace_findings(access_, prefixes, findings);
}
StoreResult<void> CrawlFileIo::replace_findings_of_ids(const std::vector<std::string>& ids,
                                                       const std::vector<Finding>& findings) {
  return store::replace_findings_of_ids(access_, ids, findings);
}

StoreResult<void> CrawlFileIo::update_site_values(std::span<const std::pair<std::int64_t, SiteValues>> rows) {
  return file_->update_site_values(rows);
}

// The rows are pulled through next, which gets a SiteValueRows to fill on each call. A caller can
// so work in portions, where update_site_values needs all its rows in memory as one span.
StoreResult<void> CrawlFileIo::update_site_values_in_slices(const std::function<bool(SiteValueRows&)>& next) {
  return file_->update_site_values_in_slices(next);
}

// Takes the same prefixes as replace_findings, but pulls the new findings through next in slices
// instead of taking one vector.
StoreResult<void> CrawlFileIo::replace_findings_in_slices(const std::vector<std::string>& prefixes,
                                                          const std::function<bool(FindingSlice&)>& next) {
  return store::replace_findings_in_slices(access_, prefixes, next);
}

StoreResult<std::uint64_t> CrawlFileIo::page_count() {
  // Writes the buffer out before counting, so a page just written is included: one write_page
  // followed by this call gives 1. A failed flush returns its error and no count.
  // CrawlFileAccess::page_count passes the call on without this step.
  STORE_CHECK(file_->flush_pending());
  return file_->page_count();
}
StoreResult<std::optional<core::PageRecord>> CrawlFileIo::page_record(const std::string& url) {
  return file_->page_record(url);
}
StoreResult<void> CrawlFileIo::all_page_records(const Visitor<core::PageRecord>& visitor) {
  // The visitor's answer is handed back to the walk, so it keeps its say over whether the walk
  // goes on.
  return file_->all_page_records([&](core::PageRecord r) { return visitor(r); });
}
StoreResult<void> CrawlFileIo::all_page_records_with_links(const PageWithLinks& visitor) {
  // Records by id and links by source id, side by side: two statements for
  // the whole walk rather than a links query per page.
  STORE_CHECK(file_->flush_pending());
  // Opened after the flush, so that rows which were still in the buffer are in the file when the
  // link walk starts.
  STORE_TRY(links, LinksBySource::open(access_));
  const std::vector<core::Link> none;
  // Carries a link error out of the lambda, which can only answer true or false. It stays a
  // success unless take fails.
  StoreResult<void> failed;
  auto walked = file_->all_page_blobs([&](StoredPage page) {
    auto record = decode_or_skip(page);
    // A record that can't be decoded is passed over and the walk goes on. Its links are not taken
    // either, so take sees gaps in the ids: with pages 4, 5 and 6 and a bad record in 5, it is
    // called for 4 and then 6.
    if (!record) return true;
    auto own = links.take(page.id);
    if (!own) {
      // Returning false ends the walk but does not make it an error, so the reason is kept in
      // failed.
      failed = core::fail(std::move(own).error());
      return false;
    }
    // The table's links are passed on only when the record has data whose own link list is empty.
    // A record that holds three links itself comes with an empty list, so the visitor must look in
    // record->data for them. A record without data also gets the empty list, even if the table has
    // links for it.
    const bool from_table = record->data && record->data->links.empty();
    return visitor(*record, from_table ? *own : none);
  });
  // An error of the walk itself comes first. A walk that ended well may still have been stopped by
  // a link error, which failed then reports.
  if (!walked) return walked;
  return failed;
}
StoreResult<void> CrawlFileIo::links_of_kinds(std::span<const core::LinkKind> kinds, std::string_view to_prefix,
                                              const Visitor<core::Link>& visitor) {
  return store::links_of_kinds(access_, kinds, to_prefix, visitor);
}
StoreResult<void> CrawlFileIo::all_links(const Visitor<core::Link>& visitor) {
  return store::all_links(access_, visitor);
}
StoreResult<std::vector<core::Link>> CrawlFileIo::links_to(const std::string& url) {
  // The flag picks the direction: false for links that point to url, true for links that start
  // from it. The last argument is the limit, and UINT64_MAX leaves the list uncapped, so a heavily
  // linked url loads all its rows into memory. The at_most slots make the same call with the
  // caller's limit.
  STORE_TRY(page, link_rows_of_url(access_, url, false, 0, UINT64_MAX));
  return std::move(page.rows);
}
StoreResult<std::vector<core::Link>> CrawlFileIo::links_from(const std::string& url) {
  STORE_TRY(page, link_rows_of_url(access_, url, true, 0, UINT64_MAX));
  // Moved explicitly because rows is a member of a local object; a plain return would copy the
  // vector.
  return std::move(page.rows);
}
StoreResult<std::vector<Finding>> CrawlFileIo::all_findings() {
  return store::all_findings(access_);
}
StoreResult<std::vector<core::Link>> CrawlFileIo::links_to_at_most(const std::string& url, std::uint64_t limit) {
  STORE_TRY(page, link_rows_of_url(access_, url, false, 0, limit));
  return std::move(page.rows);
}
StoreResult<std::vector<core::Link>> CrawlFileIo::counted_links_to_at_most(const std::string& url,
                                                                            std::uint64_t limit) {
  STORE_TRY(page, counted_inlink_rows_of_url(access_, url, 0, limit));
  return std::move(page.rows);
}
StoreResult<bool> CrawlFileIo::holds_url(const std::string& url) { return store::holds_url(access_, url); }
StoreResult<std::vector<core::Link>> CrawlFileIo::links_from_at_most(const std::string& url, std::uint64_t limit) {
  STORE_TRY(page, link_rows_of_url(access_, url, true, 0, limit));
  return std::move(page.rows);
}
StoreResult<std::vector<Finding>> CrawlFileIo::findings_at_most(std::uint64_t limit) {
  return store::findings_at_most(access_, limit);
}
StoreResult<void> CrawlFileIo::all_link_opportunities(const Visitor<LinkOpportunity>& visitor) {
  return store::all_link_opportunities(access_, visitor);
}
StoreResult<std::optional<core::SiteFacts>> CrawlFileIo::site_facts() {
  return file_->site_facts();
}
// There are three outcomes: an error if the read fails, a success holding an empty optional if no
// score is stored, and a success holding the score. Callers have to test both layers.
StoreResult<std::optional<std::uint8_t>> CrawlFileIo::health_score() {
  STORE_TRY(record, file_->health_score());
  if (!record) return std::optional<std::uint8_t>();
  return std::optional<std::uint8_t>(record->score);
}
StoreResult<std::optional<std::pair<std::uint64_t, std::uint64_t>>>
CrawlFileIo::health_page_counts() {
  using Pair = std::pair<std::uint64_t, std::uint64_t>;
  STORE_TRY(record, file_->health_score());
  if (!record) return std::optional<Pair>();
  // The order is all pages first, then pages with errors. Both are the same integer type, so a
  // swap would still compile.
  return std::optional<Pair>(Pair{record->pages, record->pages_with_errors});
}
StoreResult<std::vector<ImportSource>> CrawlFileIo::import_sources() {
  return store::import_sources(access_);
}
StoreResult<std::vector<ImportColumn>> CrawlFileIo::import_columns(const std::string& source) {
  return store::import_columns(access_, source);
}
StoreResult<void> CrawlFileIo::all_import_values(const Visitor<ImportValue>& visitor) {
  return store::all_import_values(access_, visitor);
}
StoreResult<std::optional<ImportRef>> CrawlFileIo::import_priority() {
  return store::import_priority(access_);
}
StoreResult<std::optional<LogImportSummary>> CrawlFileIo::log_import_summary() {
  return store::log_import_summary(access_);
}
StoreResult<void> CrawlFileIo::all_bot_hits(const Visitor<BotHit>& visitor) {
  return store::all_bot_hits(access_, visitor);
}
StoreResult<void> CrawlFileIo::all_bot_days(const Visitor<BotDay>& visitor) {
  return store::all_bot_days(access_, visitor);
}
StoreResult<void> CrawlFileIo::cards(const Visitor<CardRow>& visitor) {
  return store::cards(access_, visitor);
}
StoreResult<std::vector<CardProperty>> CrawlFileIo::card_properties(const std::string& url) {
  return store::card_properties(access_, url);
}
StoreResult<void> CrawlFileIo::all_card_properties(const Visitor<CardProperty>& visitor) {
  return store::all_card_properties(access_, visitor);
}
StoreResult<std::vector<Scenario>> CrawlFileIo::scenarios() {
  return store::scenarios(access_);
}
StoreResult<std::vector<TestRun>> CrawlFileIo::runs() {
  return store::runs(access_);
}
StoreResult<std::optional<StoredHtml>> CrawlFileIo::page_html(const std::string& url) {
  return file_->page_html(url);
}

StoreResult<void> CrawlFileIo::all_page_summaries(const std::function<bool(StoredSummary&)>& visitor) {
  return file_->all_page_summaries(visitor);
}
StoreResult<void> CrawlFileIo::all_urls(const std::function<bool(std::int64_t, std::string_view)>& visitor) {
  return file_->all_urls(visitor);
}
// Hands out pages still encoded. Unlike all_page_records_with_links, nothing is decoded or skipped
// here, so the visitor has to deal with a record that does not decode.
StoreResult<void> CrawlFileIo::all_stored_pages(const std::function<bool(StoredPage)>& visitor) {
  return file_->all_page_blobs(visitor);
}
StoreResult<void> CrawlFileIo::all_link_ids(const std::function<bool(const LinkIds&)>& visitor) {
  return file_->all_link_ids(visitor);
}
StoreResult<void> CrawlFileIo::all_link_anchors(core::LinkKind kind,
                                                const std::function<bool(const LinkAnchor&)>& visitor) {
  return file_->all_link_anchors(kind, visitor);
}

}  // namespace quarnel::store
