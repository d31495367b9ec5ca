#include "app/screens/crawl/right/right_panel.h"

#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/screens/crawl/right/findings_panel.h"
#include "app/screens/crawl/right/folders_view.h"
#include "app/screens/crawl/right/overview_panel.h"
#include "app/screens/crawl/right/speed_view.h"
#include "app/screens/crawl/side/bot_renderers.h"
#include "app/screens/crawl/tone.h"
#include "app/ui/icons.h"
#include "app/ui/tabs/tab_strip.h"
#include "app/ui/ui_text.h"
#include "app/ui/vertical_scroll_area.h"
#include "core/text/unicode.h"

namespace quarnel::app::screens {
namespace {

struct SectionRow {
  RightSection section;
  const char* key;
  const char* icon;
};
constexpr SectionRow kSections[] = {
    {RightSection::overview, "crawl.right_tab.overview", "icons/layout-dashboard.svg"},
    {RightSection::bots, "crawl.right_tab.bots", "icons/bot.svg"},
    {RightSection::issues, "crawl.right_tab.issues", "icons/triangle-alert.svg"},
    {RightSection::structure, "crawl.right_tab.structure", "icons/folder-tree.svg"},
    {RightSection::timings, "crawl.right_tab.timings", "icons/timer.svg"},
};

const SectionRow& section_row(RightSection section) {
  for (const SectionRow& row : kSections) {
    if (row.section == section) return row;
  }
  return kSections[0];
}

QWidget* scrolling(QWidget* content, QWidget* parent) {
  auto* scroll = new ui::VerticalScrollArea(parent);
  content->setParent(scroll);
  scroll->set_content(content);
  return scroll;
}

}  // namespace

std::vector<RightSection> right_sections(bool has_log_data) {
  if (has_log_data) {
    return {RightSection::overview, RightSection::bots, RightSection::issues, RightSection::structure,
            RightSection::timings};
  }
  return {RightSection::overview, RightSection::issues, RightSection::structure, RightSection::timings};
}

RightSection shown_section(RightSection chosen, bool has_log_data) {
  const std::vector<RightSection> offered = right_sections(has_log_data);
  return std::find(offered.begin(), offered.end(), chosen) != offered.end() ? chosen : RightSection::overview;
}

float right_panel_natural_width(bool with_bots, const QFont& font) {
  float sum = 17.0f;
  for (RightSection section : right_sections(with_bots)) {
    ui::TabItem item;
    item.label = ui::tr_str(section_row(section).key);
    item.icon = QIcon();
    sum += ui::measure_tab_width(item, 12.0f, font);
  }
  return std::clamp(sum, 340.0f, 680.0f);
}

HealthLevel health_level(std::uint8_t score, const ui::UiPalette& palette) {
  if (score < 50) return {"crawl.health.poor", palette.danger};
  if (score < 80) return {"crawl.health.fair", palette.warning};
  return {"crawl.health.good", palette.success};
}

std::string health_value_text(std::uint8_t score) {
  const ui::UiPalette palette;
  return ui::tr_str("crawl.health.value", {arg("score", std::to_string(score)),
                                            arg("level", ui::tr_str(health_level(score, palette).key))});
}

std::string shorten_id(const std::string& id) {
  // Characters, not UTF-16 units: a cut never splits a surrogate pair.
  if (core::text::scalar_count(id) <= 10) return id;
  return std::string(core::text::scalar_prefix(id, 10)) + "\u2026";
}

RightPanel::RightPanel(CrawlScreen* screen, RightPanelContext context, QWidget* parent)
    : QWidget(parent), screen_(screen), context_(std::move(context)) {
  setObjectName(QStringLiteral("right-panel"));
  setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  strip_ = new ui::TabStrip(QStringLiteral("right-tabs"), 12, 34, this);
  // The sections the strip shows, as the last update listed them.
  strip_->on_select = [this](std::size_t index) {
    if (index < offered_.size()) screen_->pick_right_section(offered_[index]);
  };
  column->addWidget(strip_);
  body_ = new QStackedWidget(this);
  column->addWidget(body_, 1);
}

QWidget* RightPanel::view_of(RightSection section) {
  switch (section) {
    case RightSection::overview:
      if (overview_ == nullptr) body_->addWidget(overview_ = new OverviewPanel(screen_, context_, body_));
      return overview_;
    case RightSection::issues:
      if (findings_ == nullptr) body_->addWidget(findings_ = new FindingsPanel(screen_, body_));
      return findings_;
    case RightSection::structure:
      if (folders_ == nullptr) body_->addWidget(folders_area_ = scrolling(folders_ = new FoldersView(screen_), body_));
      return folders_area_;
    case RightSection::timings:
      if (speed_ == nullptr) body_->addWidget(speed_area_ = scrolling(speed_ = new SpeedView(screen_), body_));
      return speed_area_;
    case RightSection::bots:
      if (bots_ == nullptr) body_->addWidget(bots_area_ = scrolling(bots_ = new BotsView(screen_), body_));
      return bots_area_;
  }
  return overview_;
}

void RightPanel::update_from(const ui::UiPalette& palette) {
  offered_ = right_sections(screen_->has_log_data);
  const RightSection shown = shown_section(screen_->right_panel_section, screen_->has_log_data);
  std::vector<ui::TabItem> tabs;
  std::size_t active = 0;
  for (std::size_t i = 0; i < offered_.size(); ++i) {
    const SectionRow& row = section_row(offered_[i]);
    ui::TabItem item;
    item.label = ui::tr_str(row.key);
    QColor colour = palette.muted_foreground;
    if (offered_[i] == RightSection::bots) {
      colour = bots_colour(palette);
      item.text_color = colour;
    }
    item.icon = ui::icon(row.icon, colour);
    tabs.push_back(std::move(item));
    if (offered_[i] == shown) active = i;
  }
  strip_->set_tabs(tabs, active, palette);
  // Shown before it is filled, as the detail panel's pages: a widget not
  // shown yet tells its layout nothing of a changed text. Only the view on
  // show follows the screen; another is brought up to it when it shows again.
  body_->setCurrentWidget(view_of(shown));
  switch (shown) {
    case RightSection::overview: overview_->update_from(palette); break;
    case RightSection::issues: findings_->update_from(palette); break;
    case RightSection::structure: folders_->update_from(palette); break;
    case RightSection::timings: speed_->update_from(palette); break;
    case RightSection::bots: bots_->update_from(palette); break;
  }
}

}  // namespace quarnel::app::screens
