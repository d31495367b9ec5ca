// CrawlStore: the crawl file as the engine sees it. Every call may block on
// disk and on the store's locks, so the engine makes each one inside a job on
// its store lane (or, for page encoding, on the page's own job) -- except the
// frontier calls of a store whose frontier_in_memory() is true, which the
// workers make directly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/core_error.h"
#include "core/records/crawl_facts.h"
#include "core/records/link.h"
#include "core/records/page_record.h"
#include "core/result.h"
#include "crawler/crawl_state.h"

#include "store/finding.h"

namespace quarnel::store {
class CrawlReader;
class CrawlWriter;
}  // namespace quarnel::store

namespace quarnel::crawler {

struct SitemapUrl;

struct FrontierUrl {
  std::string url;
  std::uint32_t depth = 0;  // the steps from the start the depth limit weighs
  // Reached by links from a start URL; sitemap URLs, and the URLs only they
  // lead to, are not, and their pages get no click depth.
  bool linked = true;
  // Reached only through a chain of this many redirects; 0 when a link or a
  // seed leads there.
  std::uint32_t redirects = 0;

  friend bool operator==(const FrontierUrl&, const FrontierUrl&) = default;
};

template <class T>
using StoreCall = core::Result<T, core::CoreError>;

// A page record already encoded for its store, made on the page's job so
// that the writer only writes. What it holds is the store's business.
class EncodedPage {
 public:
  virtual ~EncodedPage() = default;
};

// A page for the store: the encoding encode_page made of it, or else its
// record.
struct PageToStore {
  std::unique_ptr<EncodedPage> encoded;
  core::PageRecord record;
};

// One writer batch: pages in arrival order, then all their links and all
// their findings, each page's after the page before it.
struct ResultBatch {
  std::vector<PageToStore> pages;
  std::vector<core::Link> links;
  std::vector<store::Finding> findings;
};

class CrawlStore {
 public:
  virtual ~CrawlStore() = default;

  // The writer and reader operations the engine uses.
  virtual StoreCall<void> write_page(core::PageRecord record) = 0;
  // Encodes a record, with what the page hooks keep of it, for
  // write_encoded_page on the calling thread; none when the store encodes in
  // write_page itself (the default) or cannot encode it (the summary is then
  // not kept).
  virtual std::unique_ptr<EncodedPage> encode_page(const core::PageRecord& record,
                                                   std::vector<std::uint8_t> summary);
  // Buffers a page encode_page made, as write_page buffers a record.
  virtual StoreCall<void> write_encoded_page(std::unique_ptr<EncodedPage> page);
  virtual StoreCall<void> write_links(std::vector<core::Link> links) = 0;
  virtual StoreCall<void> write_findings(std::vector<store::Finding> findings) = 0;
  // Stores a writer batch. A store that can should make a page durable only
  // together with its links and findings; the default writes the pages, then
  // the links, then the findings, stopping at the first failure.
  virtual StoreCall<void> write_results(ResultBatch batch);
  virtual StoreCall<void> write_site_facts(const core::SiteFacts& facts) = 0;
  virtual StoreCall<std::uint64_t> page_count() = 0;
  // Stored pages that count as errors (status 400 or above, or a fetch
  // error): what a resumed run's error count starts from.
  virtual StoreCall<std::uint64_t> error_page_count() { return std::uint64_t{0}; }
  // The same crawl file seen as a plain reader and writer (for the post-crawl
  // analysis); a store without a writer has no site analyses.
  virtual store::CrawlReader& as_reader() = 0;
  virtual store::CrawlWriter* as_writer() { return nullptr; }

  // Rows for URLs that already have a frontier row or a stored page are not
  // added; the result counts the inserted rows.
  virtual StoreCall<std::uint64_t> enqueue(const std::vector<FrontierUrl>& urls) = 0;
  // Up to n queued rows: linked ones before unlinked ones, each by smallest
  // depth, then smallest URL id.
  virtual StoreCall<std::vector<FrontierUrl>> claim_frontier(std::uint64_t n) = 0;
  // In-flight rows with a stored page become done, the others queued again.
  virtual StoreCall<void> reset_in_flight() = 0;
  virtual StoreCall<std::uint64_t> queued_count() = 0;
  virtual StoreCall<bool> is_known_url(const std::string& url) = 0;
  virtual StoreCall<void> mark_done(const std::vector<std::string>& urls) = 0;
  // The crawl file plus its "-wal" file, in bytes.
  virtual std::uint64_t file_size() = 0;
  virtual StoreCall<void> store_sitemap_urls(const std::vector<SitemapUrl>& urls) = 0;
  virtual StoreCall<void> flush() = 0;
  virtual StoreCall<void> optimize() = 0;
  // Around the crawl's writes: the indexes that only reads use are dropped
  // before them and built once after them (the default store has none);
  // the findings' URL index can wait for the post-crawl analysis's findings.
  virtual StoreCall<void> defer_indexes() { return {}; }
  virtual StoreCall<void> build_deferred_indexes(bool with_findings_index) {
    (void)with_findings_index;
    return {};
  }
  virtual StoreCall<void> save_state(CrawlState state) = 0;
  // Called once the post-crawl analysis has ended well: from then on the
  // figures it computes are the pages' own (a store that keeps no such mark
  // has nothing to do).
  virtual StoreCall<void> save_analysis_done() { return {}; }
  // Fails when the crawl file's path no longer names the file this store
  // writes (moved away, deleted or replaced while the crawl ran), with the
  // text that says so; a store without a file passes.
  virtual StoreCall<void> check_path() { return {}; }

  // True when enqueue, claim_frontier, mark_done and queued_count answer from
  // memory, never waiting for disk or a commit (at most, once, for the
  // frontier to load): the workers then call them directly.
  virtual bool frontier_in_memory() const { return false; }
};

}  // namespace quarnel::crawler
