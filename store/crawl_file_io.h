// An open crawl file as CrawlReader and CrawlWriter: every slot carries out
// the store operation of its name on that file.
#pragma once

#include <memory>

#include "store/crawl_file_access.h"
#include "store/crawl_reader.h"

namespace quarnel::store {

// One object serves both interfaces, so what is written through CrawlWriter and read through
// CrawlReader meets in the same CrawlFile. The file is shared, not owned alone: it lives at least
// as long as this object, and others may hold it too. No slot here closes it; code that wants to
// close it explicitly calls file().close().
class CrawlFileIo : public CrawlWriter, public CrawlReader {
 public:
  // The pointer must not be null, since the slots dereference it without a check. The parameter is
  // copied into file_ first and moved into access_ second, which works only because the members
  // are declared in that order.
  explicit CrawlFileIo(std::shared_ptr<CrawlFile> file) : file_(file), access_(std::move(file)) {}

  // Const covers only this object: the file returned can still be changed through the reference.
  CrawlFile& file() const { return *file_; }
  // Refers to a member, so the reference must not outlive this object. The shared pointer inside
  // it keeps the file alive, not the access itself.
  CrawlFileAccess& access() { return access_; }

  // The file's records still encoded, each with its stored HTML beside it
  // (CrawlFile::all_page_blobs_with_html), for readers that decode on
  // several threads.
  virtual StoreResult<void> all_page_blobs_with_html(
      const std::function<bool(StoredPage page, std::optional<EncodedHtml> html)>& visitor) {
    // Declared virtual here, so a subclass can supply the blobs in another way. The optional lets
    // a page arrive without HTML, so the visitor has to check it before use.
    return file_->all_page_blobs_with_html(visitor);
  }

  // CrawlWriter
  StoreResult<void> write_page(const core::PageRecord& record) override;
  StoreResult<void> write_links(const std::vector<core::Link>& links) override;
  StoreResult<void> write_findings(const std::vector<Finding>& findings) override;
  StoreResult<void> clear_findings(const std::optional<std::string>& prefix) override;
  StoreResult<void> replace_link_opportunities(
      const std::vector<LinkOpportunity>& records) override;
  StoreResult<void> set_site_facts(const core::SiteFacts& facts) override;
  StoreResult<void> insert_import_values(const ImportSource& source,
                                         const std::vector<ImportColumn>& columns,
                                         const std::vector<ImportValue>& values) override;
  StoreResult<void> delete_import_source(const std::string& name) override;
  StoreResult<void> set_import_priority(const std::optional<ImportRef>& ref) override;
  StoreResult<void> replace_log_import(const LogImportSummary& summary,
                                       const std::vector<BotHit>& hits,
                                       const std::vector<BotDay>& days) override;
  StoreResult<void> clear_log_import() override;
  StoreResult<void> replace_cards(const std::vector<CardRow>& rows) override;
  StoreResult<void> upsert_card_properties(const std::vector<CardProperty>& props) override;
  StoreResult<void> save_scenario(const Scenario& scenario) override;
  StoreResult<void> delete_scenario(const std::string& id) override;
  StoreResult<void> save_run(const TestRun& run) override;
  StoreResult<void> replace_findings(const std::vector<std::string>& prefixes,
                                     const std::vector<Finding>& findings) override;
  StoreResult<void> replace_findings_of_ids(const std::vector<std::string>& ids,
                                            const std::vector<Finding>& findings) override;
  // The span is borrowed for the call, so the caller's rows must stay alive until it returns. Each
  // pair is keyed by an integer id, not by url.
  StoreResult<void> update_site_values(std::span<const std::pair<std::int64_t, SiteValues>> rows) override;
  StoreResult<void> update_site_values_in_slices(const std::function<bool(SiteValueRows&)>& next) override;
  StoreResult<void> replace_findings_in_slices(const std::vector<std::string>& prefixes,
                                               const std::function<bool(FindingSlice&)>& next) override;

  // CrawlReader
  StoreResult<std::uint64_t> page_count() override;
  // An error means the read failed, while an empty optional is a successful read with no record to
  // give.
  StoreResult<std::optional<core::PageRecord>> page_record(const std::string& url) override;
  StoreResult<void> all_page_records(const Visitor<core::PageRecord>& visitor) override;
  StoreResult<void> all_links(const Visitor<core::Link>& visitor) override;
  StoreResult<std::vector<core::Link>> links_to(const std::string& url) override;
  StoreResult<std::vector<core::Link>> links_from(const std::string& url) override;
  StoreResult<std::vector<Finding>> all_findings() override;
  // The at_most slots bound how many rows are loaded, where links_to and links_from load them all.
  // A result as long as the limit may have been cut short.
  StoreResult<std::vector<core::Link>> links_to_at_most(const std::string& url, std::uint64_t limit) override;
  StoreResult<std::vector<core::Link>> links_from_at_most(const std::string& url, std::uint64_t limit) override;
  StoreResult<std::vector<Finding>> findings_at_most(std::uint64_t limit) override;
  StoreResult<std::vector<core::Link>> counted_links_to_at_most(const std::string& url, std::uint64_t limit) override;
  StoreResult<bool> holds_url(const std::string& url) override;
  StoreResult<void> all_link_opportunities(const Visitor<LinkOpportunity>& visitor) override;
  StoreResult<std::optional<core::SiteFacts>> site_facts() override;
  StoreResult<std::optional<std::uint8_t>> health_score() override;
  StoreResult<std::optional<std::pair<std::uint64_t, std::uint64_t>>> health_page_counts() override;
  StoreResult<std::vector<ImportSource>> import_sources() override;
  StoreResult<std::vector<ImportColumn>> import_columns(const std::string& source) override;
  StoreResult<void> all_import_values(const Visitor<ImportValue>& visitor) override;
  StoreResult<std::optional<ImportRef>> import_priority() override;
  StoreResult<std::optional<LogImportSummary>> log_import_summary() override;
  StoreResult<void> all_bot_hits(const Visitor<BotHit>& visitor) override;
  StoreResult<void> all_bot_days(const Visitor<BotDay>& visitor) override;
  StoreResult<void> cards(const Visitor<CardRow>& visitor) override;
  StoreResult<std::vector<CardProperty>> card_properties(const std::string& url) override;
  StoreResult<void> all_card_properties(const Visitor<CardProperty>& visitor) override;
  StoreResult<std::vector<Scenario>> scenarios() override;
  StoreResult<std::vector<TestRun>> runs() override;
  // Returns a plain value without StoreResult, so unlike its neighbours it has no way to report an
  // error.
  core::CrawlConfig crawl_config() override { return file_->config(); }
  StoreResult<void> all_page_summaries(const std::function<bool(StoredSummary&)>& visitor) override;
  // The url arrives as a view, so a visitor that keeps it beyond the call should copy the text.
  StoreResult<void> all_urls(const std::function<bool(std::int64_t id, std::string_view url)>& visitor) override;
  StoreResult<void> all_link_ids(const std::function<bool(const LinkIds&)>& visitor) override;
  StoreResult<void> all_link_anchors(core::LinkKind kind,
                                     const std::function<bool(const LinkAnchor&)>& visitor) override;
  StoreResult<void> all_stored_pages(const std::function<bool(StoredPage page)>& visitor) override;
  // A borrowed pointer to the same object as file(). The caller must not delete it, and it does
  // not keep the file alive.
  CrawlFile* stored_file() override { return file_.get(); }
  // The links passed beside a record are empty when the record carries its own, so a visitor has
  // to consider both places.
  StoreResult<void> all_page_records_with_links(const PageWithLinks& visitor) override;
  StoreResult<std::optional<StoredHtml>> page_html(const std::string& url) override;
  StoreResult<void> links_of_kinds(std::span<const core::LinkKind> kinds, std::string_view to_prefix,
                                   const Visitor<core::Link>& visitor) override;

 private:
  // Must stay declared before access_. Members are initialised in declaration order, and the
  // constructor moves its parameter into access_; the other way round, file_ would be copied from
  // an emptied pointer.
  std::shared_ptr<CrawlFile> file_;
  CrawlFileAccess access_;
};

}  // namespace quarnel::store
