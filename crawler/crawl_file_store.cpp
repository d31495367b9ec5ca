/*
 * Puts an open crawl file behind the engine's store interface, turning the crawler's frontier,
 * sitemap and batch types into the store's row types on the way in and back again on the way out.
 * Calls reach the file by two routes, directly through `file_` or through the `io_` wrapper over
 * the same shared file. A page can be written in one step, or encoded first and handed back later
 * as an opaque EncodedPage that only this store's write methods unwrap. Encoded pages, links and
 * whole batches go into the file's buffer, and a flush empties it.
 */
#include "crawler/crawl_file_store.h"

#include "crawler/sitemap_discovery.h"
#include "store/page_blob.h"
#include "store/schema.h"

namespace quarnel::crawler {

namespace {
// Carries a prepared page through the engine as a plain EncodedPage. Its concrete type is the
// proof that the page was encoded here: the write methods test it with dynamic_cast before they
// take the page out.
struct FilePage final : EncodedPage {
  explicit FilePage(store::PendingPage p) : page(std::move(p)) {}
  store::PendingPage page;
};
}  // namespace

CrawlFileStore::CrawlFileStore(std::shared_ptr<store::CrawlFile> file)
    : file_(file), io_(std::move(file)) {}

StoreCall<void> CrawlFileStore::write_page(core::PageRecord record) {
  return io_.write_page(record);
}

std::unique_ptr<EncodedPage> CrawlFileStore::encode_page(const core::PageRecord& record,
                                                         std::vector<std::uint8_t> summary) {
  // An empty summary counts as no summary and selects the shorter prepare_page call.
  auto page = summary.empty() ? store::prepare_page(record, file_->store_html())
                              : store::prepare_page(record, file_->store_html(), std::move(summary));
  if (!page) return nullptr;  // write_page encodes it again and reports the failure
  return std::make_unique<FilePage>(std::move(*page));
}

StoreCall<void> CrawlFileStore::write_encoded_page(std::unique_ptr<EncodedPage> page) {
  // A null `page` also gives a null cast, so passing on a failed encode_page result returns the
  // error below instead of dereferencing null.
  auto* file_page = dynamic_cast<FilePage*>(page.get());
  if (!file_page) return core::fail(core::CoreError::other("page encoded by another store"));
  return file_->buffer_page(std::move(file_page->page));
}

StoreCall<void> CrawlFileStore::write_links(std::vector<core::Link> links) {
  std::vector<store::PendingLink> pending;
  pending.reserve(links.size());
  // The links arrived by value, so each one can be moved into its pending form.
  for (core::Link& link : links) pending.push_back(store::pending_link(std::move(link)));
  return file_->buffer_links(std::move(pending));
}

StoreCall<void> CrawlFileStore::write_findings(std::vector<store::Finding> findings) {
  return io_.write_findings(findings);
}

StoreCall<void> CrawlFileStore::write_results(ResultBatch batch) {
  // Everything is prepared before anything is buffered: a page that cannot
  // be encoded leaves the whole batch out.
  std::vector<store::PendingPage> pages;
  pages.reserve(batch.pages.size());
  for (PageToStore& page : batch.pages) {
    // A page that is already encoded is unwrapped and its `record` is not looked at; the others
    // are encoded here. With only the second of three pages encoded, the first and third go
    // through prepare_page and the order stays 1, 2, 3.
    if (page.encoded) {
      auto* file_page = dynamic_cast<FilePage*>(page.encoded.get());
      if (!file_page) return core::fail(core::CoreError::other("page encoded by another store"));
      pages.push_back(std::move(file_page->page));
      continue;
    }
    auto prepared = store::prepare_page(page.record, file_->store_html());
    if (!prepared) return core::fail(std::move(prepared).error());
    pages.push_back(std::move(*prepared));
  }
  std::vector<store::PendingLink> links;
  links.reserve(batch.links.size());
  for (core::Link& link : batch.links) links.push_back(store::pending_link(std::move(link)));
  return file_->buffer_results(std::move(pages), std::move(links), std::move(batch.findings));
}

StoreCall<void> CrawlFileStore::write_site_facts(const core::SiteFacts& facts) {
  return io_.set_site_facts(facts);
}

StoreCall<std::uint64_t> CrawlFileStore::page_count() { return io_.page_count(); }

StoreCall<std::uint64_t> CrawlFileStore::error_page_count() {
  // The pending buffer is written before counting, so this query can write to the file. A failed
  // flush is returned in place of a count.
  if (auto flushed = file_->flush_pending(); !flushed) return core::fail(flushed.error());
  return file_->error_page_count();
}

StoreCall<std::uint64_t> CrawlFileStore::enqueue(const std::vector<FrontierUrl>& urls) {
  std::vector<store::FrontierEntry> entries;
  entries.reserve(urls.size());
  // The initialisers are positional and must follow the field order of store::FrontierEntry.
  // `redirects` has to survive the trip here and back in claim_frontier, because the redirect
  // limit counts along a chain that spans several fetches.
  for (const auto& u : urls) entries.push_back({u.url, u.depth, u.linked, u.redirects});
  return file_->enqueue(entries);
}

StoreCall<std::vector<FrontierUrl>> CrawlFileStore::claim_frontier(std::uint64_t n) {
  auto claimed = file_->claim_frontier(n);
  if (!claimed) return core::fail(std::move(claimed).error());
  std::vector<FrontierUrl> out;
  out.reserve(claimed->size());
  for (auto& e : *claimed) out.push_back({std::move(e.url), e.depth, e.linked, e.redirects});
  return out;
}

StoreCall<void> CrawlFileStore::reset_in_flight() { return file_->reset_in_flight(); }

StoreCall<std::uint64_t> CrawlFileStore::queued_count() {
  // The run asks first, on its store lane: the frontier loads there, so the
  // workers' direct frontier calls never wait for the load.
  if (auto loaded = file_->load_frontier(); !loaded) return core::fail(std::move(loaded).error());
  // The file's count is signed. A negative one is reported as 0, since a bare cast would turn -1
  // into 18446744073709551615 queued URLs.
  const std::int64_t queued = file_->queued_count();
  return static_cast<std::uint64_t>(queued < 0 ? 0 : queued);
}

StoreCall<bool> CrawlFileStore::is_known_url(const std::string& url) {
  return file_->is_known_url(url);
}

StoreCall<void> CrawlFileStore::mark_done(const std::vector<std::string>& urls) {
  return file_->mark_done(urls);
}

std::uint64_t CrawlFileStore::file_size() { return store::CrawlFile::file_size(file_->path()); }

StoreCall<void> CrawlFileStore::store_sitemap_urls(const std::vector<SitemapUrl>& urls) {
  std::vector<store::SitemapUrl> rows;
  rows.reserve(urls.size());
  for (const auto& u : urls) {
    // Also positional: the values must stay in the field order of store::SitemapUrl.
    rows.push_back({u.loc, u.sitemap, u.lastmod, u.changefreq, u.priority});
  }
  return file_->store_sitemap_urls(rows);
}

StoreCall<void> CrawlFileStore::flush() { return file_->flush_pending(); }

StoreCall<void> CrawlFileStore::optimize() { return file_->optimize(); }

StoreCall<void> CrawlFileStore::defer_indexes() { return file_->defer_indexes(); }

StoreCall<void> CrawlFileStore::build_deferred_indexes(bool with_findings_index) {
  // Without the findings index, the mask clears just the kIssuesUrlIndex bit and keeps the rest.
  // That lets the analysis insert its findings before the URL index on `issues` exists; a later
  // call with true includes it.
  return file_->build_deferred_indexes(with_findings_index ? store::kAllDeferredIndexes
                                                           : store::kAllDeferredIndexes & ~store::kIssuesUrlIndex);
}

StoreCall<void> CrawlFileStore::save_state(CrawlState state) {
  return file_->write_state_meta(state);
}

StoreCall<void> CrawlFileStore::save_analysis_done() { return file_->set_analysis_done(); }

}  // namespace quarnel::crawler
