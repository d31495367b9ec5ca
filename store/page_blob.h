// Stored page records: the record's JSON without its body, rendered HTML and
// screenshot, in the blob codec; and the typed `pages` row built from it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/records/page_record.h"
#include "store/pending.h"
#include "store/schema.h"
#include "store/site_values.h"
#include "store/store_error.h"
#include "store/stored_html.h"

namespace quarnel::store {

class CrawlFile;

// A stored record as a read hands it over: its URL id, its blob and, in
// files of schema version 2, the site values of its pages row, which
// decoding lays over the record's own.
struct StoredPage {
  std::int64_t id = 0;
  std::vector<std::uint8_t> blob;
  std::optional<SiteValues> site;
  CrawlFile* file = nullptr;  // where a record that does not decode is reported
};

// The blob of `page_blobs` for a record; the record is not changed. Never a
// blob that decode_page_record refuses for its size: a record whose JSON is
// larger than kMaxInflatedBytes is stored cut to fit, with a warning (its
// extracted values first, marked core::kExtractionCutMark, then its page
// text, then all but its figures and the first of its titles and headings).
StoreResult<std::vector<std::uint8_t>> encode_page_record(const core::PageRecord& record);
StoreResult<core::PageRecord> decode_page_record(std::span<const std::uint8_t> blob);
StoreResult<core::PageRecord> decode_page_record(const StoredPage& page);
// The same for a walk: a record that does not decode is reported to its file
// (CrawlFile::report_damaged_record) and answered as none.
std::optional<core::PageRecord> decode_or_skip(const StoredPage& page);
// Fails for a rendered HTML that is not valid UTF-8.
StoreResult<StoredHtml> decode_stored_html(const EncodedHtml& html);
// The same for a walk: HTML that does not read is reported to the page's
// file as damaged and answered as none.
std::optional<StoredHtml> decode_html_or_skip(const StoredPage& page, const EncodedHtml& html);

// The 44 `pages` values of a record, `crawled_at` in Unix milliseconds.
std::array<sqlite::Value, kPageColumnCount> build_page_row(const core::PageRecord& record,
                                                           std::int64_t crawled_at_ms);

// Everything the flush needs for one page: encoding happens here, on the
// caller's thread. HTML is kept only with `store_html`; a body or rendered
// HTML larger than kMaxInflatedBytes is stored cut to fit, ending with
// core::kExtractionCutMark, with a warning.
StoreResult<PendingPage> prepare_page(const core::PageRecord& record, bool store_html);
// The same with the page's summary for the post-crawl analysis.
StoreResult<PendingPage> prepare_page(const core::PageRecord& record, bool store_html,
                                      std::vector<std::uint8_t> summary);

// Field-by-field copy into the buffer's link form; the second moves the texts.
PendingLink pending_link(const core::Link& link);
PendingLink pending_link(core::Link&& link);

// The system clock as Unix milliseconds; 0 before 1970.
std::int64_t unix_millis_now();

}  // namespace quarnel::store
