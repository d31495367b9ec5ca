// The 62 columns the URL grid can show, by number: text id (the last part
// of the header key "crawl.col.<id>"), fixed English export title, default
// width, alignment and the store's sort key of the column. Plain data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::app::screens {

inline constexpr std::uint8_t kGridColumnCount = 62;

struct GridColumn {
  std::string_view id;
  std::string_view export_title;
  float width = 110;
  bool right_aligned = false;  // numeric; their digits are tabular
  std::optional<std::string_view> sort_key;
};

std::span<const GridColumn> grid_columns();
// The translated header label; an id outside 0 to 61 gives the address column's.
std::string column_label_key(std::uint8_t column);
// The English export title ("Address", "Content Type", ...); never translated.
std::string_view column_export_title(std::uint8_t column);

// The columns a tab shows by default, `address` first; tab 29 shows only it.
std::vector<std::uint8_t> tab_column_set(std::uint8_t tab);
// The id of a column by its text id ("title"); none for an unknown one.
std::optional<std::uint8_t> column_by_id(std::string_view id);
// The width of the bar drawn while a cell's row has not arrived.
float placeholder_width(std::uint8_t column);

}  // namespace quarnel::app::screens
