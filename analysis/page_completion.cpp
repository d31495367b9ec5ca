/*
 * Summarizes one page, lays the summary's values over its record and encodes the summary for
 * storage. The working context belongs to the thread and is reused from page to page, so its
 * per-page parts are reset before summarizing.
 */
#include "analysis/page_completion.h"

#include "analysis/page_summary_codec.h"
#include "analysis/site/english_dictionary.h"
#include "core/text/unicode.h"

namespace quarnel::analysis {

namespace {

template <class T>
bool replace(T& stored, T value) {
  if (stored == value) return false;
  stored = std::move(value);
  return true;
}

// Both absent, or both present and numerically equal (not-a-number never is).
bool replace_number(std::optional<double>& stored, const std::optional<double>& value) {
  if (stored && value ? *stored == *value : !stored && !value) return false;
  stored = value;
  return true;
}

// One per thread: the speller's word memo then lives as long as the thread
// and is never shared.
SummaryContext& thread_context() {
  // The initializer runs once, at the thread's first page, so the spellers are not added again for
  // later ones.
  thread_local SummaryContext context = [] {
    SummaryContext c;
    add_spellers(c);
    return c;
  }();
  return context;
}

}  // namespace

bool apply_page_values(core::PageRecord& record, const PageSummary& s) {
  bool changed = false;
  // The |= evaluates its right side even when `changed` is already true, so no field is skipped
  // after an earlier change.
  changed |= replace_number(record.readability, s.readability);
  changed |= replace(record.main_keyword, s.main_keyword.optional());
  changed |= replace(record.spelling_errors, s.spelling_errors);
  changed |= replace(record.title_px, s.title_px);
  changed |= replace(record.desc_px, s.desc_px);
  if (s.non_indexable_reason && record.indexability == core::Indexability::non_indexable &&
      (!record.indexability_reason || core::text::trim_white_space(*record.indexability_reason).empty())) {
    changed |= replace(record.indexability_reason, s.non_indexable_reason.optional());
  }
  return changed;
}

std::vector<std::uint8_t> complete_page_record(core::PageRecord& record,
                                               std::shared_ptr<const StartUrlKeys> start_urls) {
  SummaryContext& context = thread_context();
  context.start_urls = std::move(start_urls);
  // The context still holds the thread's previous page; clearing it keeps summaries from piling up
  // and leaves this page's at the back. The reference taken below lasts until the next clear.
  context.summaries.clear();
  summarize_page(context, record);
  const PageSummary& summary = context.summaries.back();
  apply_page_values(record, summary);
  return encode_page_summary(summary);
}

}  // namespace quarnel::analysis
