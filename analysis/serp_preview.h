// The preview of one search result: the title and description as a search
// engine would show them within its pixel budgets, their full widths, and
// the address in breadcrumb form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/config/thresholds.h"
#include "core/json/json.h"

namespace quarnel::analysis {

struct SerpPreview {
  std::string title;  // trimmed, possibly cut and ended with "…"
  bool title_truncated = false;
  std::uint32_t title_px = 0;  // the whole trimmed title at 20 px
  std::string description;
  bool description_truncated = false;
  std::uint32_t description_px = 0;  // the whole trimmed description at 13 px
  std::string display_url;

  friend bool operator==(const SerpPreview&, const SerpPreview&) = default;
};

struct TruncatedText {
  std::string text;
  bool truncated = false;
};

// The trimmed text when it fits `limit_px` at `font_px`; otherwise the
// longest prefix that fits with one em kept for "…", cut back to its last
// space when that lies in the prefix's second half, then "…".
TruncatedText truncate_to_px(std::string_view text, std::uint32_t font_px,
                             std::uint32_t limit_px);

// "https://example.com/a/b/?q#f" -> "example.com › a › b".
std::string breadcrumb_url(std::string_view address);

SerpPreview serp_preview(std::string_view title, std::string_view description,
                         std::string_view address, const core::Thresholds& thresholds);

}  // namespace quarnel::analysis

namespace quarnel::core::json {

template <>
struct JsonRecord<analysis::SerpPreview> {
  static RecordDesc<analysis::SerpPreview> describe();
};

}  // namespace quarnel::core::json
