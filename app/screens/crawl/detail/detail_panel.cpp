#include "app/screens/crawl/detail/detail_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <array>

#include "app/screens/crawl/detail/fix_with_ai.h"
#include "app/screens/crawl/empty_state.h"
#include "app/screens/crawl/detail/url_findings_rows.h"
#include "app/screens/crawl/tone.h"
#include "app/ui/cell_text.h"
#include "app/ui/icons.h"
#include "app/ui/number_format.h"
#include "app/ui/tabs/tab_strip.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {
namespace {

struct DetailTabRow {
  std::string_view key;
  std::string_view icon;
};
constexpr std::array<DetailTabRow, kDetailTabCount> kDetailTabs = {{
    {"crawl.detail_tab.url_details", "icons/info.svg"},
    {"crawl.detail_tab.serp", "icons/search.svg"},
    {"crawl.detail_tab.inlinks", "icons/arrow-down-left.svg"},
    {"crawl.detail_tab.outlinks", "icons/arrow-up-right.svg"},
    {"crawl.detail_tab.content_grade", "icons/circle-check.svg"},
    {"crawl.detail_tab.ngrams", "icons/whole-word.svg"},
    {"crawl.detail_tab.resources", "icons/layers.svg"},
    {"crawl.detail_tab.structured", "icons/code-xml.svg"},
    {"crawl.detail_tab.headers", "icons/server.svg"},
    {"crawl.detail_tab.source", "icons/file-code.svg"},
    {"crawl.detail_tab.bot_hits", "icons/bot.svg"},
}};

QLabel* small_text(const QString& text, double rem, const QColor& colour, const ui::UiPalette& palette,
                   QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setPixelSize(ui::rem_px(palette, rem));
  label->setFont(font);
  set_tone(label, colour, palette);
  return label;
}

}  // namespace

std::vector<std::uint8_t> offered_detail_tabs(bool has_log_data) {
  std::vector<std::uint8_t> tabs{0};
  if (has_log_data) tabs.push_back(10);
  for (std::uint8_t t = 1; t <= 9; ++t) tabs.push_back(t);
  return tabs;
}

std::string_view detail_tab_label_key(std::uint8_t tab) { return kDetailTabs[tab < kDetailTabCount ? tab : 0].key; }
std::string_view detail_tab_icon(std::uint8_t tab) { return kDetailTabs[tab < kDetailTabCount ? tab : 0].icon; }

TitledCard titled_card(const QString& icon, const QString& title, const ui::UiPalette& palette, QWidget* parent) {
  auto* card = new QWidget(parent);
  card->setObjectName(QStringLiteral("detail-card"));
  card->setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QWidget(card);
  header->setObjectName(QStringLiteral("detail-card-header"));
  header->setAttribute(Qt::WA_StyledBackground);
  auto* header_row = new QHBoxLayout(header);
  header_row->setContentsMargins(ui::rem_px(palette, 0.75), ui::rem_px(palette, 0.375), ui::rem_px(palette, 0.75),
                                 ui::rem_px(palette, 0.375));
  header_row->setSpacing(ui::rem_px(palette, 0.5));
  auto* image = new QLabel(header);
  image->setPixmap(ui::icon_pixmap(icon.toStdString(), ui::rem_px(palette, 0.875), palette.muted_foreground));
  header_row->addWidget(image);
  auto* heading = small_text(title, 0.75, palette.muted_foreground, palette, header);
  QFont bold = heading->font();
  bold.setWeight(QFont::DemiBold);
  heading->setFont(bold);
  header_row->addWidget(heading, 1);
  column->addWidget(header);
  auto* body = new QVBoxLayout();
  body->setContentsMargins(ui::rem_px(palette, 0.75), ui::rem_px(palette, 0.75), ui::rem_px(palette, 0.75),
                           ui::rem_px(palette, 0.75));
  body->setSpacing(ui::rem_px(palette, 0.25));
  column->addLayout(body, 1);
  return {card, header_row, body};
}

QWidget* detail_kv_section(const QString& icon, const QString& title,
                           const std::vector<std::pair<QString, QString>>& rows, const ui::UiPalette& palette,
                           QWidget* parent) {
  const TitledCard titled = titled_card(icon, title, palette, parent);
  QWidget* card = titled.card;
  auto* body = new QWidget(card);
  auto* lines = new QVBoxLayout(body);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(ui::rem_px(palette, 0.125));
  for (const auto& [name, value] : rows) {
    auto* line = new QHBoxLayout();
    line->setSpacing(ui::rem_px(palette, 0.5));
    auto* name_label = small_text(name, 0.75, palette.muted_foreground, palette, body);
    name_label->setFixedWidth(180);
    name_label->setWordWrap(true);
    QFont mono = name_label->font();
    mono.setFamily(palette.mono_family);
    name_label->setFont(mono);
    line->addWidget(name_label, 0, Qt::AlignTop);
    auto* value_label = small_text(value.isEmpty() ? QStringLiteral("\u2013") : value, 0.75,
                                   value.isEmpty() ? palette.muted_foreground : palette.foreground, palette, body);
    value_label->setFont(mono);
    value_label->setProperty("data", true);
    value_label->setWordWrap(true);
    value_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long address does not widen the card past the panel; the tooltip
    // holds what the width cuts off.
    value_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    value_label->setMinimumWidth(1);
    value_label->setToolTip(value);
    line->addWidget(value_label, 1);
    lines->addLayout(line);
  }
  lines->addStretch(1);
  titled.body->addWidget(body, 1);
  return card;
}

QWidget* properties_content(CrawlScreen& screen, const ui::UiPalette& palette, QWidget* parent) {
  if (!screen.detail) {
    return empty_state_box(QStringLiteral("icons/mouse-pointer-click.svg"), ui::tr_key("crawl.detail.none.title"),
                        ui::tr_key("crawl.detail.none.body"), palette, parent);
  }
  if (!screen.detail->record) {
    return empty_state_box(QStringLiteral("icons/loader.svg"), ui::tr_key("crawl.detail.loading"), {}, palette, parent);
  }
  const UrlDetailPanel& panel = *screen.detail->record;
  const core::PageRecord& page = panel.record;
  auto text = [&](std::uint8_t column) { return ui::qtext(ui::format_cell_value(page, column)); };
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(ui::rem_px(palette, 0.75), ui::rem_px(palette, 0.75), ui::rem_px(palette, 0.75),
                          ui::rem_px(palette, 0.75));
  row->setSpacing(ui::rem_px(palette, 0.75));
  std::vector<std::pair<QString, QString>> response = {
      {ui::tr_key("crawl.detail.address"), ui::qtext(page.url)},
      {ui::tr_key("crawl.detail.status"), text(2) + (text(3).isEmpty() ? QString() : QStringLiteral(" ") + text(3))},
      {ui::tr_key("crawl.detail.content_type"), text(1)},
      {ui::tr_key("crawl.detail.indexability"), text(4) + (text(5).isEmpty() ? QString() : QStringLiteral(" · ") + text(5))},
      {ui::tr_key("crawl.detail.response_time"), text(21)},
      {ui::tr_key("crawl.detail.size"), text(20)},
      {ui::tr_key("crawl.detail.crawl_depth"), text(22)},
      {ui::tr_key("crawl.detail.links"), ui::tr_key("crawl.detail.links_value",
                                                    {arg("inlinks", ui::format_count(panel.inlinks_total)),
                                                     arg("outlinks", ui::format_count(panel.outlinks_total)),
                                                     arg("external", ui::format_count(page.external_outlinks))})},
  };
  std::vector<std::pair<QString, QString>> content = {
      {ui::tr_key("crawl.detail.title"), text(6)},
      {ui::tr_key("crawl.detail.meta_description"), text(9)},
      {ui::tr_key("crawl.detail.h1"), text(12)},
      {ui::tr_key("crawl.detail.h2"), text(14)},
      {ui::tr_key("crawl.detail.word_count"), text(16)},
      {ui::tr_key("crawl.detail.canonical"), text(28)},
      {ui::tr_key("crawl.detail.meta_robots"), text(29)},
      {ui::tr_key("crawl.detail.language"), text(33)},
  };
  row->addWidget(detail_kv_section(QStringLiteral("icons/globe.svg"), ui::tr_key("crawl.detail_tab.url_details"),
                                   response, palette, box), 1);
  row->addWidget(detail_kv_section(QStringLiteral("icons/file-text.svg"), ui::tr_key("crawl.detail_tab.serp"), content,
                                   palette, box), 1);
  if (panel.findings.empty()) return box;
  // The URL's findings below its properties.
  auto* outer = new QWidget(parent);
  auto* column = new QVBoxLayout(outer);
  column->setContentsMargins(0, 0, 0, ui::rem_px(palette, 0.75));
  column->setSpacing(0);
  box->setParent(outer);
  column->addWidget(box);
  auto* findings_host = new QWidget(outer);
  auto* findings_column = new QVBoxLayout(findings_host);
  findings_column->setContentsMargins(ui::rem_px(palette, 0.75), 0, ui::rem_px(palette, 0.75), 0);
  const TitledCard findings = titled_card(QStringLiteral("icons/triangle-alert.svg"),
                                          ui::tr_key("crawl.detail.issues_on_url"), palette, findings_host);
  auto* fix = new QPushButton(ui::icon("icons/sparkles.svg", palette.foreground), ui::tr_key("crawl.detail.fix_with_ai"),
                              findings.card);
  fix->setObjectName(QStringLiteral("fix-ai"));
  CrawlScreen* target = &screen;
  const std::string url = page.url;
  QObject::connect(fix, &QPushButton::clicked, fix, [target, url, fix] { fix_with_ai_clicked(*target, url, fix->window()); });
  findings.header->addWidget(fix);
  findings.body->addWidget(url_findings_rows(panel.findings, "", 1, std::nullopt, {}, palette, findings.card));
  findings_column->addWidget(findings.card);
  column->addWidget(findings_host);
  column->addStretch(1);
  return outer;
}

QWidget* render_detail_panel(CrawlScreen& screen, const ui::UiPalette& palette, const DetailContentBuilder& content,
                             std::shared_ptr<float> strip_width, QWidget* parent) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(QStringLiteral("detail-panel"));
  panel->setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const std::vector<std::uint8_t> offered = offered_detail_tabs(screen.has_log_data);
  auto* strip = new ui::TabStrip(QStringLiteral("detail-tabs"), 12, 34, panel);
  strip->set_width_cell(std::move(strip_width));
  std::vector<ui::TabItem> tabs;
  std::size_t active = 0;
  const bool loaded = screen.detail && screen.detail->record;
  for (std::size_t i = 0; i < offered.size(); ++i) {
    const std::uint8_t tab = offered[i];
    ui::TabItem item;
    item.label = ui::tr_str(detail_tab_label_key(tab));
    QColor colour = palette.muted_foreground;
    if (tab == 10) {
      colour = bots_colour(palette);
      item.text_color = colour;
    }
    item.icon = ui::icon(detail_tab_icon(tab), colour);
    if (loaded && tab == 2 && screen.detail->record->inlinks_total > 0) item.count = screen.detail->record->inlinks_total;
    if (loaded && tab == 3 && screen.detail->record->outlinks_total > 0) item.count = screen.detail->record->outlinks_total;
    tabs.push_back(std::move(item));
    if (tab == screen.detail_tab) active = i;
  }
  CrawlScreen* target = &screen;
  strip->on_select = [target, offered](std::size_t index) {
    if (index < offered.size()) target->pick_detail_tab(offered[index]);
  };
  strip->set_tabs(tabs, active, palette);
  column->addWidget(strip);
  auto* scroll = new QScrollArea(panel);
  scroll->setObjectName(QStringLiteral("detail-content"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QWidget* body = content(screen, palette, scroll);
  // The content takes the panel's width; what does not fit is cut, not scrolled.
  body->setSizePolicy(QSizePolicy::Ignored, body->sizePolicy().verticalPolicy());
  scroll->setWidget(body);
  column->addWidget(scroll, 1);
  return panel;
}

}  // namespace quarnel::app::screens
