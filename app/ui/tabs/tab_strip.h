// TabStrip: the row of tabs above a content area. It shows as many tabs as
// fit into its width, the active tab always among them, and an "All tabs"
// button with a menu of every tab when not all fit. It is built once and
// brought up to the screen's tabs by set_tabs(), which changes labels, counts,
// icons, colours, the active tab and which tabs fit in place: a tab that has
// the keyboard focus keeps it, an open "All tabs" menu stays open and shows
// the new entries. The strip never changes its active tab itself; the
// screen does so in on_select and calls set_tabs() again.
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

class QMenu;
class QToolButton;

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

// The accent of the crawl screen's tabs and the AI pages' main tabs.
inline std::uint32_t orange_accent(bool dark) { return dark ? 0xFF7A45 : 0xE05B26; }

class TabButton;

class TabStrip : public QWidget {
 public:
  // `id` is the strip's element id; each tab's is the id paired with its
  // index, the "All tabs" button's the id paired with 10000.
  TabStrip(const QString& id, float font_px, float minimum_height, QWidget* parent = nullptr);

  // The fit starts from this width until the strip has been laid out; a
  // screen that builds its strip again passes the same cell each time, and
  // the strip keeps the width it measures there.
  void set_width_cell(std::shared_ptr<float> cell);
  // 0xRRGGBB of the active tab's underline; none takes the primary colour.
  void set_accent(std::optional<std::uint32_t> accent);
  void set_tabs(const std::vector<TabItem>& tabs, std::size_t active, const UiPalette& palette);

  // The chosen tab's index: a click, Enter or Space on a tab, an entry of
  // the "All tabs" menu; also for the tab that is already active.
  std::function<void(std::size_t)> on_select;

  const TabFit& fit() const { return fit_; }
  // The width the shown fit was made for.
  float fitted_width() const { return *width_; }
  QMenu* overflow_menu() const { return menu_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refit();
  void choose(std::size_t index);

  QString id_;
  float font_px_;
  float strip_height_;
  float tab_height_;
  std::optional<std::uint32_t> accent_;
  std::shared_ptr<float> width_ = std::make_shared<float>(640.0f);
  UiPalette palette_;
  std::vector<TabItem> tabs_;
  std::vector<float> widths_;
  std::size_t active_ = 0;
  TabFit fit_;
  // One button per tab index, made when first needed and hidden when not shown.
  std::vector<TabButton*> buttons_;
  QWidget* holder_ = nullptr;
  QToolButton* overflow_ = nullptr;
  QMenu* menu_ = nullptr;
};

}  // namespace quarnel::app::ui
