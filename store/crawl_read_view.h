// CrawlReadView: a second reader over one open crawl for exports, reports and
// crawl comparison. It drops the findings of excluded URLs and answers the
// definitions of plug-in findings; every other slot is the crawl's own.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "store/crawl_reader.h"
#include "store/finding_exclusions.h"

namespace quarnel::store {

// Slots not overridden here keep CrawlReader's defaults. findings_at_most therefore cuts the
// already filtered all_findings, and all_page_summaries builds its rows from all_page_records. The
// slots that need URL ids or encoded records (all_urls, all_link_ids, all_stored_pages,
// all_link_anchors) fail on a view, even if the crawl behind it could answer them. A new slot with
// a default needs a forward here for the crawl's own answer to come through.
class CrawlReadView : public CrawlReader {
 public:
  // `crawl` must not be null, as the forwards call it unchecked. Null or empty exclusions drop
  // nothing, and a null catalogue means that no finding is spared as a plain filter.
  CrawlReadView(std::shared_ptr<CrawlReader> crawl,
                std::shared_ptr<const FindingExclusions> exclusions,
                std::map<std::string, FindingDefinition> definitions,
                std::shared_ptr<const FindingCatalogue> catalogue)
      : crawl_(std::move(crawl)),
        exclusions_(std::move(exclusions)),
        definitions_(std::move(definitions)),
        catalogue_(std::move(catalogue)) {}

  // Exclusions do not touch pages or links: a crawl of 10 pages with one excluded URL still counts
  // 10.
  StoreResult<std::uint64_t> page_count() override { return crawl_->page_count(); }
  StoreResult<std::optional<core::PageRecord>> page_record(const std::string& url) override {
    return crawl_->page_record(url);
  }
  StoreResult<void> all_page_records(const Visitor<core::PageRecord>& visitor) override {
    return crawl_->all_page_records(visitor);
  }
  StoreResult<void> all_links(const Visitor<core::Link>& visitor) override {
    return crawl_->all_links(visitor);
  }
  StoreResult<std::vector<core::Link>> links_to(const std::string& url) override {
    return crawl_->links_to(url);
  }
  StoreResult<std::vector<core::Link>> links_from(const std::string& url) override {
    return crawl_->links_from(url);
  }
  // Forwarded because the default would load the whole of links_to before cutting it to `limit`.
  StoreResult<std::vector<core::Link>> links_to_at_most(const std::string& url, std::uint64_t limit) override {
    return crawl_->links_to_at_most(url, limit);
  }
  StoreResult<std::vector<core::Link>> links_from_at_most(const std::string& url, std::uint64_t limit) override {
    return crawl_->links_from_at_most(url, limit);
  }
  // The default would look up the record of each linking page through this view; the forward
  // leaves the method to the crawl.
  StoreResult<std::vector<core::Link>> counted_links_to_at_most(const std::string& url, std::uint64_t limit) override {
    return crawl_->counted_links_to_at_most(url, limit);
  }
  // The default only looks for a page record, so the forward is needed to keep any wider test the
  // crawl makes.
  StoreResult<bool> holds_url(const std::string& url) override { return crawl_->holds_url(url); }
  // The crawl's findings without those of excluded URLs; plain filters stay.
  StoreResult<std::vector<Finding>> all_findings() override;
  StoreResult<void> all_link_opportunities(const Visitor<LinkOpportunity>& visitor) override {
    return crawl_->all_link_opportunities(visitor);
  }
  StoreResult<std::optional<core::SiteFacts>> site_facts() override { return crawl_->site_facts(); }
  // The crawl's own score, not worked out again from the findings left after exclusion.
  StoreResult<std::optional<std::uint8_t>> health_score() override {
    return crawl_->health_score();
  }
  // Looks only in the map given at construction and never asks the crawl; an unknown id gives
  // none.
  std::optional<FindingDefinition> finding_definition(const std::string& id) override;
  StoreResult<std::optional<std::pair<std::uint64_t, std::uint64_t>>> health_page_counts()
      override {
    return crawl_->health_page_counts();
  }
  StoreResult<std::vector<ImportSource>> import_sources() override {
    return crawl_->import_sources();
  }
  StoreResult<std::vector<ImportColumn>> import_columns(const std::string& source) override {
    return crawl_->import_columns(source);
  }
  StoreResult<void> all_import_values(const Visitor<ImportValue>& visitor) override {
    return crawl_->all_import_values(visitor);
  }
  StoreResult<std::optional<ImportRef>> import_priority() override {
    return crawl_->import_priority();
  }
  StoreResult<std::optional<LogImportSummary>> log_import_summary() override {
    return crawl_->log_import_summary();
  }
  StoreResult<void> all_bot_hits(const Visitor<BotHit>& visitor) override {
    return crawl_->all_bot_hits(visitor);
  }
  StoreResult<void> all_bot_days(const Visitor<BotDay>& visitor) override {
    return crawl_->all_bot_days(visitor);
  }
  StoreResult<void> cards(const Visitor<CardRow>& visitor) override {
    return crawl_->cards(visitor);
  }
  StoreResult<std::vector<CardProperty>> card_properties(const std::string& url) override {
    return crawl_->card_properties(url);
  }
  StoreResult<void> all_card_properties(const Visitor<CardProperty>& visitor) override {
    return crawl_->all_card_properties(visitor);
  }
  StoreResult<std::vector<Scenario>> scenarios() override { return crawl_->scenarios(); }
  StoreResult<std::vector<TestRun>> runs() override { return crawl_->runs(); }
  core::CrawlConfig crawl_config() override { return crawl_->crawl_config(); }
  StoreResult<void> all_page_records_with_links(const PageWithLinks& visitor) override {
    return crawl_->all_page_records_with_links(visitor);
  }
  // What is read through this file bypasses the filter in all_findings, so a caller that takes
  // findings from it must apply finding_exclusions itself.
  CrawlFile* stored_file() override { return crawl_->stored_file(); }
  // Borrowed from the shared pointer held here, so it must not outlive its owners. Null when the
  // view was built without exclusions; any that the wrapped reader applies are not reported.
  const FindingExclusions* finding_exclusions() const override { return exclusions_.get(); }
  StoreResult<std::optional<StoredHtml>> page_html(const std::string& url) override {
    return crawl_->page_html(url);
  }
  StoreResult<void> links_of_kinds(std::span<const core::LinkKind> kinds, std::string_view to_prefix,
                                   const Visitor<core::Link>& visitor) override {
    return crawl_->links_of_kinds(kinds, to_prefix, visitor);
  }

 private:
  // Shared ownership keeps the crawl reader alive for as long as the view is.
  std::shared_ptr<CrawlReader> crawl_;
  std::shared_ptr<const FindingExclusions> exclusions_;
  // Fixed at construction: definitions that a plug-in changes later do not show in this view.
  const std::map<std::string, FindingDefinition> definitions_;
  std::shared_ptr<const FindingCatalogue> catalogue_;
};

}  // namespace quarnel::store
