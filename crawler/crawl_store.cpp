#include "crawler/crawl_store.h"

namespace quarnel::crawler {

std::unique_ptr<EncodedPage> CrawlStore::encode_page(const core::PageRecord&, std::vector<std::uint8_t>) {
  return nullptr;
}

StoreCall<void> CrawlStore::write_encoded_page(std::unique_ptr<EncodedPage>) {
  return core::fail(core::CoreError::other("this store takes page records only"));
}

}  // namespace quarnel::crawler
