/*
 * Turns a stored value that fails to decode into one warning per open file, process-wide counts
 * and an entry in the running collectors. The decode helpers at the end catch the failure and pass
 * it to the file, which compares it with its own list under damaged_mutex_. A value met for the
 * first time is added there, logged and, if left out, counted; a known one goes to the collectors
 * alone. Collectors form a chain through a thread_local pointer, so on each thread they must end
 * in the reverse order of their start.
 */
#include "store/damaged_records.h"

#include <atomic>

#include "core/log.h"
#include "store/crawl_file.h"
#include "store/query_support.h"

namespace quarnel::store {

namespace {
std::atomic<std::uint64_t> records_reported{0};
std::atomic<std::uint64_t> values_reported{0};
thread_local DamagedValues* current_collector = nullptr;

// One damaged value seen again: a record by its page alone (its blob may be
// read as a blob and as something else), others by page, kind and reason.
bool same_value(const DamagedRecord& a, const DamagedRecord& b) {
  if (a.what != b.what || a.id != b.id) return false;
  if (a.id != 0 && a.what == kDamagedRecord) return true;
  // Records with id 0 are compared here too. left_out is not compared, so the flag of the first
  // sighting stays in the list.
  return a.url == b.url && a.error == b.error;
}
}  // namespace

std::string damaged_record_warning(const DamagedRecord& record) {
  // Falls back from the URL to the id to nothing: a link with neither reads "a stored link does
  // not read (...); it is left out".
  const std::string url = !record.url.empty() ? record.url
                          : record.id != 0    ? "page " + std::to_string(record.id)
                                              : std::string();
  if (record.what == kDamagedRecord) {
    return "the stored record of " + url + " does not read (" + record.error + "); the page is skipped";
  }
  const std::string value = url.empty() ? "a stored " + record.what : "the stored " + record.what + " of " + url;
  return value + " does not read (" + record.error + "); " +
         (record.left_out ? "it is left out" : "it is rebuilt from the page's record");
}

std::string left_out_message(std::uint64_t records, std::uint64_t values) {
  // Equal counts mean that every value was a page record. With records 1 and values 3 the text is
  // "3 stored values did not read and were left out".
  if (values == records) {
    return records == 1 ? "1 stored page record did not read and was left out"
                        : std::to_string(records) + " stored page records did not read and were left out";
  }
  return values == 1 ? "1 stored value did not read and was left out"
                     : std::to_string(values) + " stored values did not read and were left out";
}

DamagedValues::DamagedValues() : outer_(current_collector) { current_collector = this; }

DamagedValues::~DamagedValues() { current_collector = outer_; }

std::vector<DamagedRecord> DamagedValues::values() const {
  std::lock_guard lock(mutex_);
  return values_;
}

DamagedValues* DamagedValues::current() { return current_collector; }

DamagedValues::Adopted::Adopted(DamagedValues* collector) : previous_(current_collector) {
  current_collector = collector;
}

DamagedValues::Adopted::~Adopted() { current_collector = previous_; }

void DamagedValues::note(const DamagedRecord& value) {
  // From an adopted collector the chain leads on to outer ones made on another thread, so several
  // threads can add to one collector at once; add locks for that.
  for (DamagedValues* c = current_collector; c; c = c->outer_) c->add(value);
}

void DamagedValues::add(const DamagedRecord& value) {
  std::lock_guard lock(mutex_);
  for (const DamagedRecord& seen : values_) {
    if (same_value(seen, value)) return;
  }
  values_.push_back(value);
}

std::uint64_t damaged_records_reported() {
  return records_reported.load(std::memory_order_relaxed);
}

std::uint64_t damaged_values_reported() {
  return values_reported.load(std::memory_order_relaxed);
}

void warn_damaged_value(const DamagedRecord& value) {
  if (value.left_out) {
    values_reported.fetch_add(1, std::memory_order_relaxed);
    if (value.what == kDamagedRecord) records_reported.fetch_add(1, std::memory_order_relaxed);
  }
  DamagedValues::note(value);
  core::module_log("quarnel::store")->warn("{}", damaged_record_warning(value));
}

void CrawlFile::report_damaged(DamagedRecord value) {
  // Named once per file; met again, it is still left out of what is made now.
  auto known = [&]() -> std::optional<DamagedRecord> {
    std::lock_guard lock(damaged_mutex_);
    for (const DamagedRecord& seen : damaged_) {
      if (same_value(seen, value)) return seen;
    }
    return std::nullopt;
  };
  if (auto seen = known()) {
    // Hands on the listed entry, not `value`, because its URL may have been looked up already.
    DamagedValues::note(*seen);
    return;
  }
  if (value.url.empty() && value.id != 0) {
    // Rare, so the URL is looked up on its own connection.
    if (auto connection = read_connection()) {
      if (auto query = (*connection)->prepare("SELECT url FROM urls WHERE id=?1")) {
        auto found = (*query)->bind(1, value.id) ? (*query)->step() : sqlite::Result<bool>(false);
        // The url cell may itself hold a blob. The URL then stays empty, and the warning for id 7
        // says "page 7".
        if (found && *found && (*query)->column_type(0) == sqlite::SQLITE_TEXT_TYPE) {
          value.url = (*query)->column_text(0);
        }
      }
    }
  }
  {
    std::lock_guard lock(damaged_mutex_);
    // Checked again because the lock was free during the lookup and another thread may have added
    // the value. Also, a non-record value that came without a URL can match a listed one only now.
    for (const DamagedRecord& seen : damaged_) {
      if (same_value(seen, value)) {
        DamagedValues::note(seen);
        return;
      }
    }
    damaged_.push_back(value);
  }
  warn_damaged_value(value);
}

void CrawlFile::report_damaged_record(std::int64_t id, std::string url, const core::CoreError& error) {
  report_damaged(DamagedRecord{id, std::move(url), error.message});
}

std::vector<DamagedRecord> CrawlFile::damaged_records() const {
  std::lock_guard lock(damaged_mutex_);
  return damaged_;
}

std::optional<DamagedRecord> CrawlFile::damaged_record_of(std::string_view url) const {
  std::lock_guard lock(damaged_mutex_);
  for (const DamagedRecord& known : damaged_) {
    if (known.what == kDamagedRecord && known.url == url) return known;
  }
  return std::nullopt;
}

std::optional<core::PageRecord> decode_or_skip(const StoredPage& page) {
  auto record = decode_page_record(page);
  if (record) return std::move(*record);
  // The empty URL makes report_damaged look it up by page id.
  if (page.file) page.file->report_damaged_record(page.id, {}, record.error());
  return std::nullopt;
}

std::optional<StoredHtml> decode_html_or_skip(const StoredPage& page, const EncodedHtml& html) {
  auto decoded = decode_stored_html(html);
  if (decoded) return std::move(*decoded);
  DamagedRecord damaged{page.id, html.url, decoded.error().message, std::string(kDamagedHtml)};
  if (page.file) {
    page.file->report_damaged(std::move(damaged));
  } else {
    warn_damaged_value(damaged);
  }
  return std::nullopt;
}

}  // namespace quarnel::store
