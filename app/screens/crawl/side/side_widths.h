// The width model of the tables whose last column fills the table (the
// crawl screen's four side tables, the AI pages screen's cards and
// scenarios): a default width per column, the widths the user dragged or
// fitted, a minimum that keeps the header label readable, and a last column
// that stretches so the table always fills its width. Plain data, tested
// without a window; the table view builds its column definitions from it
// and reports drags back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace quarnel::app::screens {

// A column of a side table: its kind, and for the imported-data table's
// source columns (kind 3) the index into the source's columns.
struct SideColumn {
  std::uint8_t kind = 0;
  std::uint16_t index = 0;
  friend bool operator==(const SideColumn&, const SideColumn&) = default;
};

struct SideColumnHash {
  std::size_t operator()(const SideColumn& c) const { return (std::size_t{c.kind} << 16) | c.index; }
};

inline constexpr float kMinColumnWidth = 48.0f;
inline constexpr float kMaxColumnWidth = 900.0f;
inline constexpr float kStretchThreshold = 0.5f;
inline constexpr float kResizeTolerance = 0.5f;
// Padding, border, sort arrow and its gap around a header label.
inline constexpr float kHeaderAllowance = 8.0f + 1.0f + 24.0f + 4.0f;
inline constexpr float kHeaderTextScale = 0.875f;

// What the table view gives one column.
struct ColumnDef {
  float width = 0;
  float min = 0;
  float max = 0;
  bool resizable = true;
  friend bool operator==(const ColumnDef&, const ColumnDef&) = default;
};

struct SideWidths {
  std::unordered_map<SideColumn, float, SideColumnHash> widths;
  std::unordered_map<SideColumn, float, SideColumnHash> header_widths;
  // The width the table has on screen; the view writes it at each layout.
  std::shared_ptr<float> available_width = std::make_shared<float>(0.0f);
  std::optional<float> stretched_width;

  // The column's own width: the user's or the default, never below its header.
  float column_width(SideColumn column, float default_width) const;
  // The columns in display order with their default widths: the definitions
  // the view applies, recording whether the last column is stretched.
  std::vector<ColumnDef> column_definitions(const std::vector<std::pair<SideColumn, float>>& displayed);
  // The last column's width after stretching, without recording anything.
  float fill_width(const std::vector<std::pair<SideColumn, float>>& displayed) const;
  // A measured header width; true when it changed the stored one.
  bool store_header_width(SideColumn column, float width);
  // The widths of every displayed column, in display order, after the user
  // dragged one; a stretched last column keeps no width the fill gave it.
  void store_column_widths(const std::vector<SideColumn>& displayed, const std::vector<float>& reported);
  // The user dragged the column at `section`: `sizes` are the widths of the
  // displayed columns on screen, the dragged one stopped at its minimum and
  // maximum before all are stored as above.
  void store_drag(const std::vector<std::pair<SideColumn, float>>& displayed, std::vector<float> sizes,
                  std::size_t section);
  void forget();
};

// The header's need for a label measured `label_px` wide at the header's text size.
float header_width_of(float label_px);

}  // namespace quarnel::app::screens
