/*
 * Supplies defaults for a store that takes plain records: encode_page gives null, so write_results
 * passes each record to write_page.
 */
#include "crawler/crawl_store.h"

namespace quarnel::crawler {

std::unique_ptr<EncodedPage> CrawlStore::encode_page(const core::PageRecord&, std::vector<std::uint8_t>) {
  return nullptr;
}

// A store that overrides encode_page must override this too, or its first encoded page fails the
// batch.
StoreCall<void> CrawlStore::write_encoded_page(std::unique_ptr<EncodedPage>) {
  return core::fail(core::CoreError::other("this store takes page records only"));
}

StoreCall<void> CrawlStore::write_results(ResultBatch batch) {
  for (PageToStore& page : batch.pages) {
    auto written = page.encoded ? write_encoded_page(std::move(page.encoded))
                                : write_page(std::move(page.record));
    // Pages already passed on are not taken back here.
    if (!written) return written;
  }
  if (!batch.links.empty()) {
    if (auto written = write_links(std::move(batch.links)); !written) return written;
  }
  if (!batch.findings.empty()) return write_findings(std::move(batch.findings));
  return {};
}

}  // namespace quarnel::crawler
