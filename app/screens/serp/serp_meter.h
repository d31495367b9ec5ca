// How the snippet preview judges pixel widths: the meters' limits by device,
// the look of one meter (its value text, fill and colours), the colours of
// the crawled-pages table's pixel cells, and the texts the snippet card
// derives from the address. Pure functions of their arguments and the UI
// language.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/page_record.h"

namespace quarnel::app::screens {

enum class SerpDevice : std::uint8_t { Desktop = 0, Mobile = 1 };

struct MeterLimits {
  float title = 0;
  float description = 0;
};
// The meters' own limits (the snippet is cut at the preview's, which differ on desktop).
MeterLimits meter_limits(SerpDevice device);
inline constexpr float kUnderUseShare = 0.35f;

enum class WidthColour : std::uint8_t { foreground, success, warning, danger };

struct MeterLook {
  std::string value_text;    // "561px of 561px · 52 characters"
  WidthColour value_colour;  // danger over the limit, else foreground
  float fill = 0;            // share of the track, 0 to 1
  WidthColour fill_colour;
};
MeterLook serp_meter_look(float value, float limit, std::uint64_t characters);

// The crawled-pages table's bounds, the same on every device.
WidthColour title_px_colour(float px);
WidthColour desc_px_colour(float px);
// No decimals, no unit: 199.6 reads "200".
std::string px_text(float px);

// The host with its port, from the third "/"-separated piece; the fallback
// when the text has fewer than two "/".
std::string site_name(std::string_view url);
// The first two path pieces of the preview's display address, joined by " › ".
std::string breadcrumb(std::string_view display_url);
// "/path?query" after the host; the whole address when nothing follows it.
std::string short_address(std::string_view url);

// One crawled page of the table.
struct SerpRow {
  std::string address;
  std::string title;
  std::string description;  // what a click on the row puts in the preview
  float title_px = 0;
  float desc_px = 0;
  friend bool operator==(const SerpRow&, const SerpRow&) = default;
};
// Pages without page data are left out; a missing stored width is estimated.
std::vector<SerpRow> serp_rows(const std::vector<core::PageRecord>& pages);

inline constexpr std::string_view kSerpFallbackHost = "www.example.com";
inline constexpr std::size_t kSerpShownRows = 300;
inline constexpr std::uint64_t kSerpLoadedRows = 400;

}  // namespace quarnel::app::screens
