// Test-only: a crawl file's reader and writer that pass every call on, for
// tests that make one call fail or count calls.
#pragma once

#include "store/crawl_file_io.h"

namespace quarnel::store::testing {

// Puts a call-through layer between a test and a real crawl file: a call goes to the same-named
// method of `inner` with the arguments it came with, and the result comes back unchanged, errors
// included. The class keeps no counters and no data of its own. A test derives from it and
// overrides the one method it wants to fail or count, while the others still reach the file. Calls
// that `inner` makes on its own methods do not come back through this layer, so an override sees
// just the calls made through the wrapper.
class ForwardingIo : public CrawlReader, public CrawlWriter {
 public:
  // In `inner(inner)` the outer name is the member and the inner one the parameter, so the shared
  // name is no self-initialisation.
  explicit ForwardingIo(CrawlFileIo& inner) : inner(inner) {}

  // Not owned: the file object must outlive the wrapper. It is public so that a test can reach the
  // file past an override, and being a reference it cannot be pointed at another file later.
  CrawlFileIo& inner;

  StoreResult<std::uint64_t> page_count() override { return inner.page_count(); }
  // Two layers of result pass through: a failed StoreResult is a read error, while a successful
  // one with an empty optional means there is no such page. A test that fakes an outcome has to
  // choose between them, as callers treat them differently.
  StoreResult<std::optional<core::PageRecord>> page_record(const std::string& url) override {
    return inner.page_record(url);
  }
  // The visitor goes on by reference, so `inner` calls the caller's own callable and sees its
  // return value directly. An override that fails before forwarding leaves the visitor uncalled.
  StoreResult<void> all_page_records(const Visitor<core::PageRecord>& visitor) override {
    return inner.all_page_records(visitor);
  }
  StoreResult<void> all_links(const Visitor<core::Link>& visitor) override {
    return inner.all_links(visitor);
  }
  StoreResult<std::vector<core::Link>> links_to(const std::string& url) override {
    return inner.links_to(url);
  }
  StoreResult<std::vector<core::Link>> links_from(const std::string& url) override {
    return inner.links_from(url);
  }
  // The limit is handed on as given; nothing is counted or cut short at this level.
  StoreResult<std::vector<core::Link>> counted_links_to_at_most(const std::string& url, std::uint64_t limit) override {
    return inner.counted_links_to_at_most(url, limit);
  }
  StoreResult<bool> holds_url(const std::string& url) override { return inner.holds_url(url); }
  StoreResult<std::vector<Finding>> all_findings() override { return inner.all_findings(); }
  StoreResult<void> all_link_opportunities(const Visitor<LinkOpportunity>& visitor) override {
    return inner.all_link_opportunities(visitor);
  }
  StoreResult<std::optional<core::SiteFacts>> site_facts() override { return inner.site_facts(); }
  StoreResult<std::optional<std::uint8_t>> health_score() override { return inner.health_score(); }
  // There is no StoreResult here, so an override cannot report a store error, just an absent
  // definition.
  std::optional<FindingDefinition> finding_definition(const std::string& a0) override {
    return inner.finding_definition(a0);
  }
  StoreResult<std::optional<std::pair<std::uint64_t, std::uint64_t>>> health_page_counts()
      override {
    return inner.health_page_counts();
  }
  StoreResult<std::vector<ImportSource>> import_sources() override {
    return inner.import_sources();
  }
  StoreResult<std::vector<ImportColumn>> import_columns(const std::string& source) override {
    return inner.import_columns(source);
  }
  StoreResult<void> all_import_values(const Visitor<ImportValue>& visitor) override {
    return inner.all_import_values(visitor);
  }
  StoreResult<std::optional<ImportRef>> import_priority() override {
    return inner.import_priority();
  }
  StoreResult<std::optional<LogImportSummary>> log_import_summary() override {
    return inner.log_import_summary();
  }
  StoreResult<void> all_bot_hits(const Visitor<BotHit>& visitor) override {
    return inner.all_bot_hits(visitor);
  }
  StoreResult<void> all_bot_days(const Visitor<BotDay>& visitor) override {
    return inner.all_bot_days(visitor);
  }
  StoreResult<void> cards(const Visitor<CardRow>& visitor) override { return inner.cards(visitor); }
  StoreResult<std::vector<CardProperty>> card_properties(const std::string& url) override {
    return inner.card_properties(url);
  }
  StoreResult<void> all_card_properties(const Visitor<CardProperty>& visitor) override {
    return inner.all_card_properties(visitor);
  }
  StoreResult<std::vector<Scenario>> scenarios() override { return inner.scenarios(); }
  StoreResult<std::vector<TestRun>> runs() override { return inner.runs(); }
  core::CrawlConfig crawl_config() override { return inner.crawl_config(); }
  // The visitor gets a mutable summary. No copy is made in between, so what it changes is the very
  // object `inner` handed out.
  StoreResult<void> all_page_summaries(const std::function<bool(StoredSummary&)>& visitor) override {
    return inner.all_page_summaries(visitor);
  }
  // The string_view is passed along without a copy; how long its text stays valid is up to
  // `inner`.
  StoreResult<void> all_urls(const std::function<bool(std::int64_t, std::string_view)>& visitor) override {
    return inner.all_urls(visitor);
  }
  StoreResult<void> all_link_ids(const std::function<bool(const LinkIds&)>& visitor) override {
    return inner.all_link_ids(visitor);
  }
  StoreResult<void> all_link_anchors(core::LinkKind kind,
                                     const std::function<bool(const LinkAnchor&)>& visitor) override {
    return inner.all_link_anchors(kind, visitor);
  }
  StoreResult<void> all_stored_pages(const std::function<bool(StoredPage)>& visitor) override {
    return inner.all_stored_pages(visitor);
  }
  // The span is a pointer and a length: the rows stay in the caller's storage, which must live
  // until the call returns.
  StoreResult<void> update_site_values(std::span<const std::pair<std::int64_t, SiteValues>> rows) override {
    return inner.update_site_values(rows);
  }
  // Here the callback supplies rows rather than receiving them. An override that counts calls sees
  // one call, however many times `inner` asks `next` for a slice.
  StoreResult<void> update_site_values_in_slices(const std::function<bool(SiteValueRows&)>& next) override {
    return inner.update_site_values_in_slices(next);
  }
  StoreResult<std::optional<StoredHtml>> page_html(const std::string& url) override {
    return inner.page_html(url);
  }
  StoreResult<void> write_page(const core::PageRecord& record) override {
    return inner.write_page(record);
  }
  StoreResult<void> write_links(const std::vector<core::Link>& links) override {
    return inner.write_links(links);
  }
  StoreResult<void> write_findings(const std::vector<Finding>& findings) override {
    return inner.write_findings(findings);
  }
  // An absent prefix and an empty string stay distinct on the way through.
  StoreResult<void> clear_findings(const std::optional<std::string>& prefix) override {
    return inner.clear_findings(prefix);
  }
  StoreResult<void> replace_link_opportunities(
      const std::vector<LinkOpportunity>& records) override {
    return inner.replace_link_opportunities(records);
  }
  StoreResult<void> set_site_facts(const core::SiteFacts& facts) override {
    return inner.set_site_facts(facts);
  }
  // Source, columns and values travel in one call, so an override that fails here keeps all three
  // from `inner`.
  StoreResult<void> insert_import_values(const ImportSource& source,
                                         const std::vector<ImportColumn>& columns,
                                         const std::vector<ImportValue>& values) override {
    return inner.insert_import_values(source, columns, values);
  }
  StoreResult<void> delete_import_source(const std::string& name) override {
    return inner.delete_import_source(name);
  }
  StoreResult<void> set_import_priority(const std::optional<ImportRef>& ref) override {
    return inner.set_import_priority(ref);
  }
  StoreResult<void> replace_log_import(const LogImportSummary& summary,
                                       const std::vector<BotHit>& hits,
                                       const std::vector<BotDay>& days) override {
    return inner.replace_log_import(summary, hits, days);
  }
  StoreResult<void> clear_log_import() override { return inner.clear_log_import(); }
  StoreResult<void> replace_cards(const std::vector<CardRow>& rows) override {
    return inner.replace_cards(rows);
  }
  StoreResult<void> upsert_card_properties(const std::vector<CardProperty>& props) override {
    return inner.upsert_card_properties(props);
  }
  StoreResult<void> save_scenario(const Scenario& scenario) override {
    return inner.save_scenario(scenario);
  }
  StoreResult<void> delete_scenario(const std::string& id) override {
    return inner.delete_scenario(id);
  }
  StoreResult<void> save_run(const TestRun& run) override { return inner.save_run(run); }
  // Goes straight to `inner.replace_findings`, not through this class's clear_findings and
  // write_findings. A test that counts those two does not see a replacement made here.
  StoreResult<void> replace_findings(const std::vector<std::string>& prefixes,
                                     const std::vector<Finding>& findings) override {
    return inner.replace_findings(prefixes, findings);
  }
  // As with replace_findings, an override of the clearing or writing method does not catch this
  // path; it needs an override of its own.
  StoreResult<void> replace_findings_of_ids(const std::vector<std::string>& ids,
                                            const std::vector<Finding>& findings) override {
    return inner.replace_findings_of_ids(ids, findings);
  }
};

}  // namespace quarnel::store::testing
