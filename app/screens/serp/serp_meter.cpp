/*
 * Turns pixel widths, character counts and addresses into the texts, fills and colour roles that
 * the snippet preview and its table show. serp_meter_look judges a width against the limit it is
 * given, normally from meter_limits, while the table's two colour functions carry their own
 * bounds. serp_rows settles each page's widths once, so the table code needs no fallback.
 */
#include "app/screens/serp/serp_meter.h"

#include <algorithm>
#include <cmath>

#include "app/i18n/translate.h"
#include "app/ui/text_width.h"
#include "core/url/iri_form.h"

namespace quarnel::app::screens {

MeterLimits meter_limits(SerpDevice device) {
  return device == SerpDevice::Mobile ? MeterLimits{580, 680} : MeterLimits{561, 985};
}

std::string px_text(float px) {
  // lround has no defined result for NaN or infinity, so those read "0".
  if (!std::isfinite(px)) return "0";
  return std::to_string(static_cast<long long>(std::lround(px)));
}

MeterLook serp_meter_look(float value, float limit, std::uint64_t characters) {
  MeterLook look;
  const std::string chars = translate_plural("serp.characters", characters).str();
  const TextArg args[] = {arg("v", px_text(value)), arg("lim", px_text(limit)),
                          arg("chars", chars)};
  look.value_text = translate("serp.meter.value", std::nullopt, args).str();
  const bool over = value > limit;
  look.value_colour = over ? WidthColour::danger : WidthColour::foreground;
  // Without a positive limit there is nothing to divide by: the track is then full for a value
  // above zero and empty otherwise. The clamp keeps 700 of 561 at 1.
  look.fill = limit > 0 ? std::clamp(value / limit, 0.0f, 1.0f) : (value > 0 ? 1.0f : 0.0f);
  // The order matters: over the limit wins, then under-use. For 561 the under-use bound is 196.35,
  // so 196 warns, while 197 and 561 itself are a success.
  look.fill_colour = over                             ? WidthColour::danger
                     : value < limit * kUnderUseShare ? WidthColour::warning
                                                      : WidthColour::success;
  return look;
}

WidthColour title_px_colour(float px) {
  // Compares the unrounded width, so 561.4 is danger although its cell reads "561". Zero is danger
  // here, whereas desc_px_colour gives it a warning.
  if (px > 561 || px == 0) return WidthColour::danger;
  if (px < 200) return WidthColour::warning;
  return WidthColour::foreground;
}

WidthColour desc_px_colour(float px) {
  if (px > 985) return WidthColour::danger;
  if (px < 400) return WidthColour::warning;
  return WidthColour::foreground;
}

std::string site_name(std::string_view url) {
  const std::size_t first = url.find('/');
  const std::size_t second = first == std::string_view::npos ? first : url.find('/', first + 1);
  if (second == std::string_view::npos) return std::string(kSerpFallbackHost);
  const std::size_t start = second + 1;
  const std::size_t end = url.find('/', start);
  return std::string(
      url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

std::string breadcrumb(std::string_view display_url) {
  constexpr std::string_view kSeparator = " \u203a ";
  std::vector<std::string_view> pieces;
  std::size_t at = 0;
  while (true) {
    const std::size_t next = display_url.find(kSeparator, at);
    // Pushed before the exit test, so the last piece is kept and there is one piece even without a
    // separator.
    pieces.push_back(display_url.substr(
        at, next == std::string_view::npos ? std::string_view::npos : next - at));
    if (next == std::string_view::npos) break;
    at = next + kSeparator.size();
  }
  std::string out;
  // Piece 0 is the host, which is skipped; a display address with the host alone gives an empty
  // text.
  for (std::size_t i = 1; i < pieces.size() && i <= 2; ++i) {
    if (i > 1) out += kSeparator;
    out += pieces[i];
  }
  return out;
}

std::string short_address(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  // Starting 3 past the scheme's end steps over "://", whose own slashes would otherwise be taken
  // for the start of the path.
  const std::size_t slash = url.find('/', scheme + 3);
  if (slash == std::string_view::npos) return std::string(url);
  return std::string(url.substr(slash));
}

std::vector<SerpRow> serp_rows(const std::vector<core::PageRecord>& pages) {
  std::vector<SerpRow> rows;
  rows.reserve(pages.size());
  for (const core::PageRecord& page : pages) {
    if (!page.data) continue;
    SerpRow row;
    row.address = core::iri_form(page.url);
    if (!page.data->titles.empty()) row.title = page.data->titles.front();
    if (!page.data->meta_descriptions.empty()) row.description = page.data->meta_descriptions.front();
    // Tests whether a width is stored, not its value, so a stored 0 is kept and not estimated.
    row.title_px =
        page.title_px ? static_cast<float>(*page.title_px) : ui::estimate_text_width(row.title, 20);
    row.desc_px =
        page.desc_px ? static_cast<float>(*page.desc_px) : ui::estimate_text_width(row.description, 13);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace quarnel::app::screens
