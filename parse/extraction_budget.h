// The room a page's custom extractors have for their values. The rules come
// from the user and from remote callers, and a careless or hostile one
// would store the page's text once per match (the selector `div` over
// deeply nested markup) or one value per byte (a pattern that matches the
// empty string). So each value holds at most kMaxExtractedValueBytes, the
// page's values together kMaxExtractedPageBytes and kMaxExtractedValues,
// and the text beneath the matched elements is gathered in at most
// kMaxTextNodeVisits steps a page. What does not fit is said in the values
// themselves with core::kExtractionCutMark: a cut value ends with it, and a
// list that had more matches than room ends with it alone.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/records/page_data.h"
#include "core/text/unicode.h"
#include "parse/rule_work.h"

namespace quarnel::parse {

inline constexpr std::size_t kMaxExtractedValueBytes = std::size_t{64} << 10;
inline constexpr std::size_t kMaxExtractedPageBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxExtractedValues = 10000;
inline constexpr std::size_t kMaxTextNodeVisits = std::size_t{1} << 24;

class ExtractionBudget {
 public:
  // With the work of its own rules alone, or sharing the page's.
  ExtractionBudget() : work_(&own_work_) {}
  explicit ExtractionBudget(RuleWork& work) : work_(&work) {}
  ExtractionBudget(const ExtractionBudget&) = delete;
  ExtractionBudget& operator=(const ExtractionBudget&) = delete;

  // The work the page's rules may still do (parse/rule_work.h).
  RuleWork& work() { return *work_; }

  // Whether another value may be added to the page.
  bool has_room() const { return values_left_ > 0 && bytes_left_ > 0 && visits_left_ > 0; }
  // The most bytes the next value may hold.
  std::size_t value_bytes() const { return std::min(kMaxExtractedValueBytes, bytes_left_); }

  // The nodes the page's text gathering may still visit; the gathering
  // counts them down, and a value whose gathering runs out is cut there.
  std::size_t& visits_left() { return visits_left_; }

  // Adds `value` (at most value_bytes() long), with the mark when `cut`.
  void add(std::vector<std::string>& values, std::string value, bool cut) {
    bytes_left_ -= std::min(bytes_left_, value.size());
    if (values_left_ > 0) --values_left_;
    if (cut) value += core::kExtractionCutMark;
    values.push_back(std::move(value));
    cut_ |= cut;
  }
  // Adds `text` cut to value_bytes() at a character boundary.
  void add_text(std::vector<std::string>& values, std::string_view text) {
    const std::string_view kept = core::text::utf8_prefix(text, value_bytes());
    add(values, std::string(kept), kept.size() < text.size());
  }
  // Ends a list whose next value has no room.
  void close(std::vector<std::string>& values) {
    values.emplace_back(core::kExtractionCutMark);
    cut_ = true;
  }

  // Whether any value was cut or left out since the last call.
  bool take_cut() { return std::exchange(cut_, false); }

 private:
  std::size_t bytes_left_ = kMaxExtractedPageBytes;
  std::size_t values_left_ = kMaxExtractedValues;
  std::size_t visits_left_ = kMaxTextNodeVisits;
  bool cut_ = false;
  RuleWork own_work_;
  RuleWork* work_;
};

}  // namespace quarnel::parse
