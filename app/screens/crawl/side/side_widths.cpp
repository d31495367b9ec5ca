/*
 * Works out widths in two steps: a column's own width from the user's, default and header widths,
 * then the stretch that gives the last displayed column the space left over. column_definitions
 * records that stretch, and store_column_widths reads it to tell a width the fill gave from one
 * the user chose. The definitions must therefore be built for the current columns and table width
 * before a report is stored; store_drag does both in that order.
 */
#include "app/screens/crawl/side/side_widths.h"

#include <algorithm>
#include <cmath>

namespace quarnel::app::screens {

float SideWidths::column_width(SideColumn column, float default_width) const {
  const auto user = widths.find(column);
  const float base = user != widths.end() ? user->second : default_width;
  const auto measured = header_widths.find(column);
  const float header = measured != header_widths.end() ? measured->second : 0.0f;
  if (std::isnan(header)) return base;
  // A NaN base would win in std::max, because every comparison with NaN is false.
  if (std::isnan(base)) return header;
  return std::max(base, header);
}

float SideWidths::fill_width(const std::vector<std::pair<SideColumn, float>>& displayed) const {
  if (displayed.empty()) return 0;
  const auto& [last, last_default] = displayed.back();
  const float own = column_width(last, last_default);
  const float available = *available_width;
  // Written as a negation so that a NaN width, like the 0 before the first layout, also falls back
  // to the column's own width.
  if (!(available > 0.0f)) return own;
  float others = 0;
  for (std::size_t i = 0; i + 1 < displayed.size(); ++i) {
    others += column_width(displayed[i].first, displayed[i].second);
  }
  const float fill = available - others - 1.0f;
  if (std::isnan(fill)) return own;
  return std::max(own, fill);
}

std::vector<ColumnDef> SideWidths::column_definitions(const std::vector<std::pair<SideColumn, float>>& displayed) {
  std::vector<ColumnDef> defs;
  stretched_width.reset();
  for (std::size_t i = 0; i < displayed.size(); ++i) {
    const auto& [column, default_width] = displayed[i];
    const bool last = i + 1 == displayed.size();
    float w = column_width(column, default_width);
    if (last) {
      const float own = w;
      w = fill_width(displayed);
      if (w > own + kStretchThreshold) stretched_width = w;
    }
    const auto measured = header_widths.find(column);
    const float min = measured != header_widths.end() ? measured->second : kMinColumnWidth;
    const float max = last && stretched_width ? *stretched_width : kMaxColumnWidth;
    ColumnDef def;
    // The maximum is applied last and wins over a header wider than 900; std::clamp would be
    // undefined with its bounds crossed like that.
    def.width = std::min(std::max(w, min), max);
    def.min = min;
    def.max = max;
    def.resizable = !(last && stretched_width);
    defs.push_back(def);
  }
  return defs;
}

bool SideWidths::store_header_width(SideColumn column, float width) {
  const auto it = header_widths.find(column);
  // The comparison is with the stored width, so small changes add up: after 240, 240.4 is ignored
  // but 240.8 is stored.
  if (it != header_widths.end() && std::abs(it->second - width) <= 0.5f) return false;
  header_widths[column] = width;
  return true;
}

void SideWidths::store_column_widths(const std::vector<SideColumn>& displayed, const std::vector<float>& reported) {
  const std::size_t n = std::min(displayed.size(), reported.size());
  for (std::size_t i = 0; i < n; ++i) {
    const bool last = i + 1 == displayed.size();
    if (last && stretched_width && std::abs(reported[i] - *stretched_width) < kResizeTolerance) continue;
    widths[displayed[i]] = reported[i];
  }
}

void SideWidths::store_drag(const std::vector<std::pair<SideColumn, float>>& displayed, std::vector<float> sizes,
                            std::size_t section) {
  // Building the definitions also refreshes stretched_width, which store_column_widths relies on
  // below.
  const std::vector<ColumnDef> defs = column_definitions(displayed);
  if (section >= defs.size() || section >= sizes.size()) return;
  sizes[section] = std::min(std::max(sizes[section], defs[section].min), defs[section].max);
  std::vector<SideColumn> columns;
  for (const auto& [column, default_width] : displayed) columns.push_back(column);
  store_column_widths(columns, sizes);
}

void SideWidths::forget() {
  widths.clear();
  header_widths.clear();
}

float header_width_of(float label_px) { return std::ceil(label_px + kHeaderAllowance); }

}  // namespace quarnel::app::screens
