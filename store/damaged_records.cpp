#include "store/damaged_records.h"

#include <atomic>

#include "core/log.h"
#include "store/crawl_file.h"
#include "store/query_support.h"

namespace quarnel::store {

namespace {
std::atomic<std::uint64_t> reported{0};
}  // namespace

std::string damaged_record_warning(const DamagedRecord& record) {
  const std::string url = record.url.empty() ? "page " + std::to_string(record.id) : record.url;
  return "the stored record of " + url + " does not read (" + record.error + "); the page is skipped";
}

std::uint64_t damaged_records_reported() {
  return reported.load(std::memory_order_relaxed);
}

void CrawlFile::report_damaged_record(std::int64_t id, std::string url, const core::CoreError& error) {
  {
    std::lock_guard lock(damaged_mutex_);
    for (const DamagedRecord& known : damaged_) {
      if (known.id == id) return;
    }
  }
  if (url.empty()) {
    // Rare, so the URL is looked up on its own connection.
    if (auto connection = read_connection()) {
      if (auto query = (*connection)->prepare("SELECT url FROM urls WHERE id=?1")) {
        auto found = (*query)->bind(1, id) ? (*query)->step() : sqlite::Result<bool>(false);
        if (found && *found) url = (*query)->column_text(0);
      }
    }
  }
  DamagedRecord record{id, std::move(url), error.message};
  {
    std::lock_guard lock(damaged_mutex_);
    for (const DamagedRecord& known : damaged_) {
      if (known.id == id) return;
    }
    damaged_.push_back(record);
  }
  reported.fetch_add(1, std::memory_order_relaxed);
  core::module_log("quarnel::store")->warn("{}", damaged_record_warning(record));
}

std::vector<DamagedRecord> CrawlFile::damaged_records() const {
  std::lock_guard lock(damaged_mutex_);
  return damaged_;
}

std::optional<DamagedRecord> CrawlFile::damaged_record_of(std::string_view url) const {
  std::lock_guard lock(damaged_mutex_);
  for (const DamagedRecord& known : damaged_) {
    if (known.url == url) return known;
  }
  return std::nullopt;
}

std::optional<core::PageRecord> decode_or_skip(const StoredPage& page) {
  auto record = decode_page_record(page);
  if (record) return std::move(*record);
  if (page.file) page.file->report_damaged_record(page.id, {}, record.error());
  return std::nullopt;
}

}  // namespace quarnel::store
