// CrawlFileStore: the engine's store seam over an open crawl file.
#pragma once

#include <memory>

#include "crawler/crawl_store.h"
#include "store/crawl_file.h"
#include "store/crawl_file_io.h"

namespace quarnel::crawler {

// Shares ownership of the file and has no close of its own: whoever opened the file closes it
// through their own pointer, as the tests do.
class CrawlFileStore final : public CrawlStore {
 public:
  // `file` must not be null; the methods dereference it without a check.
  explicit CrawlFileStore(std::shared_ptr<store::CrawlFile> file);

  // The reference lives only as long as this store; copy the pointer to keep the file longer.
  const std::shared_ptr<store::CrawlFile>& file() const { return file_; }

  StoreCall<void> write_page(core::PageRecord record) override;
  // Returns null when the page cannot be encoded. The caller then passes the record to write_page,
  // which reports the error.
  std::unique_ptr<EncodedPage> encode_page(const core::PageRecord& record,
                                           std::vector<std::uint8_t> summary) override;
  StoreCall<void> write_encoded_page(std::unique_ptr<EncodedPage> page) override;
  StoreCall<void> write_links(std::vector<core::Link> links) override;
  StoreCall<void> write_findings(std::vector<store::Finding> findings) override;
  // The whole batch enters the file's buffer at once, so each flush carries
  // a page together with its links and findings.
  StoreCall<void> write_results(ResultBatch batch) override;
  StoreCall<void> write_site_facts(const core::SiteFacts& facts) override;
  StoreCall<std::uint64_t> page_count() override;
  StoreCall<std::uint64_t> error_page_count() override;
  // Reader and writer are the same `io_` object, valid only while this store lives.
  store::CrawlReader& as_reader() override { return io_; }
  store::CrawlWriter* as_writer() override { return &io_; }

  StoreCall<std::uint64_t> enqueue(const std::vector<FrontierUrl>& urls) override;
  StoreCall<std::vector<FrontierUrl>> claim_frontier(std::uint64_t n) override;
  StoreCall<void> reset_in_flight() override;
  StoreCall<std::uint64_t> queued_count() override;
  StoreCall<bool> is_known_url(const std::string& url) override;
  StoreCall<void> mark_done(const std::vector<std::string>& urls) override;
  std::uint64_t file_size() override;
  StoreCall<void> store_sitemap_urls(const std::vector<SitemapUrl>& urls) override;
  StoreCall<void> flush() override;
  StoreCall<void> optimize() override;
  StoreCall<void> defer_indexes() override;
  StoreCall<void> build_deferred_indexes(bool with_findings_index) override;
  StoreCall<void> save_state(CrawlState state) override;
  StoreCall<void> save_analysis_done() override;
  StoreCall<void> check_path() override { return file_->check_path(); }
  bool frontier_in_memory() const override { return true; }

 private:
  // Must stay declared before `io_`. Members are initialised in declaration order, and the
  // constructor copies the pointer here before moving it into `io_`; the other way round, this
  // copy would be taken from a moved-from, null pointer.
  std::shared_ptr<store::CrawlFile> file_;
  store::CrawlFileIo io_;
};

}  // namespace quarnel::crawler
