// The URL detail panel: the strip of detail tabs over the content of the
// selected tab for the URL the screen shows. The content of each tab comes
// from a builder the screen holds, so the tabs' own pages can replace the
// properties list without touching the frame.
#pragma once

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/screens/crawl/crawl_screen.h"
#include "app/ui/ui_palette.h"

namespace quarnel::app::screens {

// 0 to 9, with bot hits (10) second while the crawl has log data.
std::vector<std::uint8_t> offered_detail_tabs(bool has_log_data);
std::string_view detail_tab_label_key(std::uint8_t tab);
std::string_view detail_tab_icon(std::uint8_t tab);

// Builds the content of one detail tab for the loaded detail.
using DetailContentBuilder = std::function<QWidget*(CrawlScreen& screen, const ui::UiPalette& palette, QWidget* parent)>;
// The properties of the page as name/value rows; every tab shows them until
// its own page joins.
QWidget* properties_content(CrawlScreen& screen, const ui::UiPalette& palette, QWidget* parent);

// A card box headed by an icon and a title; the caller fills `body`, and
// may add to the header's row after the title (which takes the free width).
struct TitledCard {
  QWidget* card = nullptr;
  QHBoxLayout* header = nullptr;
  QVBoxLayout* body = nullptr;
};
TitledCard titled_card(const QString& icon, const QString& title, const ui::UiPalette& palette, QWidget* parent);

// One titled card of name/value rows.
QWidget* detail_kv_section(const QString& icon, const QString& title,
                           const std::vector<std::pair<QString, QString>>& rows, const ui::UiPalette& palette,
                           QWidget* parent);

QWidget* render_detail_panel(CrawlScreen& screen, const ui::UiPalette& palette, const DetailContentBuilder& content,
                             std::shared_ptr<float> strip_width, QWidget* parent);

}  // namespace quarnel::app::screens
