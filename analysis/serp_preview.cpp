/*
 * Builds the preview of a search result from a title, a description and an address. serp_preview
 * passes both texts through truncate_to_px with their own font size and limit, measures them again
 * uncut, and has breadcrumb_url shorten the address. The JSON description at the end exposes the
 * finished record.
 */
#include "analysis/serp_preview.h"

#include "analysis/pixel_width.h"
#include "analysis/text_functions.h"
#include "core/encoding/utf8.h"

namespace quarnel::analysis {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";      // …
constexpr std::string_view kCrumbSeparator = " \xE2\x80\xBA ";  // " › "

}  // namespace

TruncatedText truncate_to_px(std::string_view text, std::uint32_t font_px,
                             std::uint32_t limit_px) {
  const std::string_view trimmed = trim(text);
  const float limit = static_cast<float>(limit_px);
  // The whole text is tested before any room is kept for the ellipsis, so a text exactly at the
  // limit stays uncut and an empty one fits even a limit of 0.
  if (text_width_px(trimmed, font_px) <= limit) return {std::string(trimmed), false};

  const float size = static_cast<float>(font_px);
  const float reserve = size;  // the ellipsis is one em wide
  float sum = 0.0f;
  std::size_t prefix_end = 0;
  std::size_t pos = 0;
  while (pos < trimmed.size()) {
    const char32_t c = core::next_code_point(trimmed, &pos);
    sum += static_cast<float>(char_width(c)) * size / 1000.0f;
    // prefix_end moves only after a character has fitted, so the cut falls between code points.
    // With a limit below one em the first pass stops here and only the ellipsis is left.
    if (reserve + sum > limit) break;
    prefix_end = pos;
  }
  std::string_view prefix = trimmed.substr(0, prefix_end);
  const std::size_t space = prefix.rfind(' ');
  // Both sides count bytes, not pixels. In "aaaa aaaa aa" the last space is at 9 and 18 > 12, so
  // the text is cut there; in "aa aaaaaaaaa" it is at 2 and 4 < 12, so the partial word stays.
  if (space != std::string_view::npos && 2 * space > prefix.size()) prefix = prefix.substr(0, space);
  // A prefix of the trimmed text begins with no white space: trim() cuts its end.
  std::string out(trim(prefix));
  out += kEllipsis;
  return {std::move(out), true};
}

std::string breadcrumb_url(std::string_view address) {
  std::string_view rest = address;
  if (const std::size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
    rest = rest.substr(scheme + 3);
    if (const std::size_t next = rest.find("://"); next != std::string_view::npos) {
      rest = rest.substr(0, next);
    }
  }
  // npos is the largest value, so min picks whichever mark comes first, or the whole text if there
  // is neither.
  rest = rest.substr(0, std::min(rest.find('?'), rest.find('#')));
  std::string out;
  std::size_t pos = 0;
  while (pos <= rest.size()) {
    // Clamping to the size keeps end + 1 from wrapping to 0 on npos, which would restart the loop.
    // Empty segments from "//" or a final "/" add no crumb.
    const std::size_t end = std::min(rest.find('/', pos), rest.size());
    if (end > pos) {
      if (!out.empty()) out += kCrumbSeparator;
      out += rest.substr(pos, end - pos);
    }
    pos = end + 1;
  }
  return out;
}

SerpPreview serp_preview(std::string_view title, std::string_view description,
                         std::string_view address, const core::Thresholds& thresholds) {
  SerpPreview out;
  TruncatedText shown_title = truncate_to_px(title, kTitleFontPx, thresholds.title_max_px);
  TruncatedText shown_description =
      truncate_to_px(description, kDescriptionFontPx, thresholds.desc_max_px);
  out.title = std::move(shown_title.text);
  out.title_truncated = shown_title.truncated;
  // Measured on the uncut text, so the figure can exceed the limit.
  out.title_px = pixel_width(trim(title), kTitleFontPx);
  out.description = std::move(shown_description.text);
  out.description_truncated = shown_description.truncated;
  out.description_px = pixel_width(trim(description), kDescriptionFontPx);
  out.display_url = breadcrumb_url(address);
  return out;
}

}  // namespace quarnel::analysis

namespace quarnel::core::json {

RecordDesc<analysis::SerpPreview> JsonRecord<analysis::SerpPreview>::describe() {
  using S = analysis::SerpPreview;
  return {"SerpPreview",
          {field<&S::title>("title"), field<&S::title_truncated>("title_truncated"),
           field<&S::title_px>("title_px"), field<&S::description>("description"),
           field<&S::description_truncated>("description_truncated"),
           field<&S::description_px>("description_px"), field<&S::display_url>("display_url")}};
}

}  // namespace quarnel::core::json
