// The crawl access of an open crawl file: reads on its pooled read-only
// connections, writes on its writer connection under the writer lock, the
// buffer written out first where a write asks for it.
#pragma once

#include <memory>

#include "store/crawl_access.h"
#include "store/crawl_file.h"

namespace quarnel::store {

class CrawlFileAccess : public CrawlAccess {
 public:
  explicit CrawlFileAccess(std::shared_ptr<CrawlFile> file) : file_(std::move(file)) {}

  StoreResult<void> flush_pending() override;
  StoreResult<ConnectionLease> read_connection() override;
  StoreResult<ConnectionLease> writer(bool flush_first) override;
  std::uint64_t page_count() const override;
  std::optional<ContentVersion> content_version() const override;
  bool has_sort_index(std::string_view column) const override;
  StoreResult<void> ensure_sort_index(std::string_view column) override;
  void report_damaged(DamagedRecord value) override { file_->report_damaged(std::move(value)); }

  CrawlFile& file() const { return *file_; }

 private:
  std::shared_ptr<CrawlFile> file_;
};

}  // namespace quarnel::store
