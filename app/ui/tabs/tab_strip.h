// The row of tabs above a content area: as many tabs as fit into the width
// the row had after its last layout, the active tab always among them, and
// an "All tabs" button with a menu of every tab when not all fit. Holds no
// state: the screen passes the tabs, the active index and a width cell on
// every build and changes the active tab in the selection callback.
#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/ui_palette.h"

namespace quarnel::app::ui {

struct TabItem {
  std::string label;
  std::optional<std::uint64_t> count;
  std::optional<QIcon> icon;
  std::optional<QColor> text_color;
};

struct TabFit {
  std::vector<std::size_t> visible;
  bool overflow = false;
  friend bool operator==(const TabFit&, const TabFit&) = default;
};

// Which tabs the row shows: every tab when they all fit, else the longest
// prefix that fits beside the overflow button, with the active tab forced in
// last (dropping prefix tabs until it fits, or alone).
TabFit tab_strip_widths(const std::vector<float>& widths, std::size_t active, float available,
                        float overflow_button_width);

float tab_strip_height(float minimum_height);
float tab_height(float strip_height);
// The "All tabs" button's width by the fixed text estimate, at least 108.
float overflow_button_width(float font_px);
// The width one tab needs with its label shaped in `font` at weight 500.
float measure_tab_width(const TabItem& tab, float font_px, const QFont& font);

struct TabStripSpec {
  QString id;
  std::vector<TabItem> tabs;
  std::size_t active = 0;
  float font_px = 13;
  float minimum_height = 34;
  // The strip's width after its last layout; the screen owns one per strip.
  std::shared_ptr<float> width_cell;
  // 0xRRGGBB of the active tab's underline; none takes the primary colour.
  std::optional<std::uint32_t> accent;
  std::function<void(std::size_t)> on_select;
  // Asked when the measured width moved by more than 2 pixels.
  std::function<void()> request_render;
};

// The accent of the crawl screen's tabs and the AI pages' main tabs.
inline std::uint32_t orange_accent(bool dark) { return dark ? 0xFF7A45 : 0xE05B26; }

QWidget* render_tab_strip(const TabStripSpec& spec, const UiPalette& palette, QWidget* parent = nullptr);

}  // namespace quarnel::app::ui
