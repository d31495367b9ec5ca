/*
 * Shows the selected URL's detail under a strip of tabs, one page at a time. On each update the
 * panel lists the tabs on offer, picks a page from the screen's detail and tab, creates that page
 * on first use and lets it fill itself from the screen. A click on the strip only tells the screen
 * which tab was picked; the page changes with the next update. Titled cards and name/value
 * sections are the building blocks for page content, and they too are built once and then
 * rewritten in place.
 */
#include "app/screens/crawl/detail/detail_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <array>

#include "app/screens/crawl/detail/detail_tabs.h"
#include "app/screens/crawl/empty_state.h"
#include "app/screens/crawl/tone.h"
#include "app/ui/icons.h"
#include "app/ui/tabs/tab_strip.h"
#include "app/ui/ui_text.h"
#include "app/window/theme.h"
#include "core/url/iri_form.h"

namespace quarnel::app::screens {
namespace {

// A tab's place in the table is its number, the same number the screen holds in detail_tab.
struct DetailTabRow {
  std::string_view key;
  std::string_view icon;
};
// Keep the order in step with the tab numbers used elsewhere: bot hits must stay at 10, which
// offered_detail_tabs and the strip's colouring test for. The array would compile with too few
// rows and leave the last ones with empty keys.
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

// The pages before the tabs' own.
constexpr std::size_t kNonePage = 0;
// The tabs' own pages follow these two, so tab t has page t + 2: tab 0 is page 2 and tab 10 is
// page 12.
constexpr std::size_t kLoadingPage = 1;

// No URL selected, or the selected URL's detail on its way.
class StatePage : public DetailPage {
 public:
  StatePage(bool loading, QWidget* parent) : DetailPage(parent), loading_(loading) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    panel_ = new EmptyPanel(this);
    column->addWidget(panel_);
  }
  // The loading text names the address when there is a detail to take it from, in its readable
  // form; without one the second line stays empty.
  void update_from(CrawlScreen& screen, const ui::UiPalette& palette) override {
    if (loading_) {
      panel_->set(QStringLiteral("icons/loader.svg"), ui::tr_key("crawl.detail.loading"),
                  screen.detail ? ui::qtext(core::iri_form(screen.detail->address)) : QString(), palette);
    } else {
      panel_->set(QStringLiteral("icons/mouse-pointer-click.svg"), ui::tr_key("crawl.detail.none.title"),
                  ui::tr_key("crawl.detail.none.body"), palette);
    }
  }

 private:
  bool loading_;
  EmptyPanel* panel_;
};

// One name/value row of a titled card.
class KvRow : public QWidget {
 public:
  KvRow(const ui::UiPalette& palette, QWidget* parent) : QWidget(parent) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(ui::rem_px(palette, 0.5));
    name_ = label_of(QString(), 0.75, palette.muted_foreground, palette, this);
    name_->setFixedWidth(180);
    name_->setWordWrap(true);
    line->addWidget(name_, 0, Qt::AlignTop);
    value_ = label_of(QString(), 0.75, palette.foreground, palette, this);
    value_->setProperty("data", true);
    value_->setWordWrap(true);
    value_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long address does not widen the card past the panel; the tooltip
    // holds what the width cuts off.
    value_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    value_->setMinimumWidth(1);
    line->addWidget(value_, 1);
  }
  // Can be called again and again on the same row with new contents. The font is compared first so
  // that an unchanged family does not set it anew, and the value label takes the name label's font
  // along with it.
  void show_row(const QString& name, const QString& value, const ui::UiPalette& palette) {
    QFont mono = name_->font();
    mono.setFamily(palette.mono_family);
    if (name_->font() != mono) {
      name_->setFont(mono);
      value_->setFont(mono);
    }
    name_->setText(name);
    set_tone(name_, palette.muted_foreground, palette);
    // An empty value is drawn as a muted dash so the row does not look broken off; its tooltip
    // stays empty, so none appears.
    value_->setText(value.isEmpty() ? QStringLiteral("\u2013") : value);
    set_tone(value_, value.isEmpty() ? palette.muted_foreground : palette.foreground, palette);
    value_->setToolTip(value);
  }

 private:
  QLabel* name_;
  QLabel* value_;
};

}  // namespace

// The result maps a position in the strip to a tab number, and the two differ. With log data the
// list is 0, 10, 1, 2 and so on up to 9, so position 2 is tab 1; without it, positions and numbers
// agree.
std::vector<std::uint8_t> offered_detail_tabs(bool has_log_data) {
  std::vector<std::uint8_t> tabs{0};
  if (has_log_data) tabs.push_back(10);
  for (std::uint8_t t = 1; t <= 9; ++t) tabs.push_back(t);
  return tabs;
}

// A number past the table falls back to tab 0, the properties, so no lookup reads beyond the
// array.
std::string_view detail_tab_label_key(std::uint8_t tab) { return kDetailTabs[tab < kDetailTabCount ? tab : 0].key; }
std::string_view detail_tab_icon(std::uint8_t tab) { return kDetailTabs[tab < kDetailTabCount ? tab : 0].icon; }

// Builds the frame and hands back pointers to the parts that callers fill or change later. Qt's
// parent chain owns them all: the returned struct may be copied freely, but its pointers are good
// only as long as the card widget lives.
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
  header_row->addWidget(image);
  auto* heading = label_of(QString(), 0.75, palette.muted_foreground, palette, header, QFont::DemiBold);
  header_row->addWidget(heading, 1);
  column->addWidget(header);
  // Made without a parent; addLayout() below hands it to the card's column.
  auto* body = new QVBoxLayout();
  body->setContentsMargins(ui::rem_px(palette, 0.75), ui::rem_px(palette, 0.75), ui::rem_px(palette, 0.75),
                           ui::rem_px(palette, 0.75));
  body->setSpacing(ui::rem_px(palette, 0.25));
  column->addLayout(body, 1);
  TitledCard made{card, header_row, body, heading, image};
  set_titled_card(made, icon, title, palette);
  return made;
}

void set_titled_card(const TitledCard& card, const QString& icon, const QString& title, const ui::UiPalette& palette) {
  // The key joins the icon's name with the look, and the label remembers it as a property. The
  // picture is drawn again only when one of the two changes, while the title and its tone are set
  // on each call.
  const QString key = icon + look_key(palette);
  if (card.icon->property("icon").toString() != key) {
    card.icon->setProperty("icon", key);
    card.icon->setPixmap(ui::icon_pixmap(icon.toStdString(), ui::rem_px(palette, 0.875), palette.muted_foreground));
  }
  card.title->setText(title);
  set_tone(card.title, palette.muted_foreground, palette);
}

KvSection::KvSection(QWidget* parent) : QWidget(parent) {
  const ui::UiPalette palette = ui_palette();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  card_ = titled_card(QString(), QString(), palette, this);
  column->addWidget(card_.card);
  lines_ = new QWidget(card_.card);
  auto* lines = new QVBoxLayout(lines_);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(ui::rem_px(palette, 0.125));
  lines->addStretch(1);
  rows_.attach(lines);
  card_.body->addWidget(lines_, 1);
  none_ = label_of(QString(), 0.75, palette.muted_foreground, palette, card_.card);
  none_->setContentsMargins(ui::rem_px(palette, 0.75), 0, ui::rem_px(palette, 0.75), ui::rem_px(palette, 0.75));
  // The text goes into the card's outer column, below the body, and so needs margins of its own.
  // The cast relies on titled_card giving the card a QVBoxLayout.
  static_cast<QVBoxLayout*>(card_.card->layout())->addWidget(none_);
  none_->hide();
}

// Rows are keyed by position, not by name, so two rows with the same name do not collide. show_row
// fills whatever widget place() returns, so the contents never depend on how the row was created;
// placing has to stay between begin() and end().
void KvSection::set_rows(const QString& icon, const QString& title,
                         const std::vector<std::pair<QString, QString>>& rows, const ui::UiPalette& palette) {
  set_titled_card(card_, icon, title, palette);
  rows_.begin();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto* row = rows_.place<KvRow>(QString::number(i), [&] { return new KvRow(palette, lines_); });
    row->show_row(rows[i].first, rows[i].second, palette);
  }
  rows_.end();
}

// An empty text hides the line; set_rows does not touch it, so a caller whose rows come back has
// to clear it here.
void KvSection::set_none(const QString& text, const ui::UiPalette& palette) {
  none_->setVisible(!text.isEmpty());
  none_->setText(text);
  set_tone(none_, palette.muted_foreground, palette);
}

DetailPanel::DetailPanel(CrawlScreen* screen, QWidget* parent) : QWidget(parent), screen_(screen) {
  setObjectName(QStringLiteral("detail-panel"));
  setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  strip_ = new ui::TabStrip(QStringLiteral("detail-tabs"), 12, 34, this);
  // The tabs the strip shows, as the last update listed them.
  strip_->on_select = [this](std::size_t index) {
    // The strip reports a position, which offered_ turns into a tab number. The check covers a
    // position beyond the list, which is filled by update_from.
    if (index < offered_.size()) screen_->pick_detail_tab(offered_[index]);
  };
  column->addWidget(strip_);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("detail-content"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The pages stand in one column, all but the shown one hidden: a hidden
  // page takes no room, so the scroll range is the shown page's.
  content_ = new QWidget(scroll_);
  auto* pages = new QVBoxLayout(content_);
  pages->setContentsMargins(0, 0, 0, 0);
  pages->setSpacing(0);
  // The content takes the panel's width; what does not fit is cut, not scrolled.
  content_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  scroll_->setWidget(content_);
  column->addWidget(scroll_, 1);
}

// The reference points into pages_, so assigning the new page also stores it for the next call.
// The index must lie within pages_. A new page starts hidden; update_from shows it.
DetailPage* DetailPanel::page_of(std::size_t index) {
  DetailPage*& page = pages_[index];
  if (page == nullptr) {
    if (index == kNonePage || index == kLoadingPage) {
      page = new StatePage(index == kLoadingPage, content_);
    } else {
      page = make_detail_page(static_cast<std::uint8_t>(index - 2), screen_, content_);
    }
    page->hide();
    content_->layout()->addWidget(page);
  }
  return page;
}

// Order matters here: offered_ is renewed before the strip, whose clicks are read through it, and
// shown_ and shown_address_ are written last because the steps before compare against the previous
// values.
void DetailPanel::update_from(const ui::UiPalette& palette) {
  CrawlScreen& s = *screen_;
  offered_ = offered_detail_tabs(s.has_log_data);
  // A detail can exist before its record has arrived. Only the record gives badge counts and a tab
  // page; a detail without one leads to the loading page, and no detail to the page for no
  // selection.
  const bool loaded = s.detail && s.detail->record;
  std::vector<ui::TabItem> tabs;
  std::size_t active = 0;
  for (std::size_t i = 0; i < offered_.size(); ++i) {
    const std::uint8_t tab = offered_[i];
    ui::TabItem item;
    item.label = ui::tr_str(detail_tab_label_key(tab));
    QColor colour = palette.muted_foreground;
    if (tab == 10) {
      colour = bots_colour(palette);
      item.text_color = colour;
    }
    item.icon = ui::icon(detail_tab_icon(tab), colour);
    if (loaded) {
      if (const std::optional<std::uint64_t> badge = detail_tab_badge(*s.detail->record, tab)) item.count = *badge;
    }
    tabs.push_back(std::move(item));
    // The strip wants the position, not the tab number: with log data, tab 3 is position 4.
    if (tab == s.detail_tab) active = i;
  }
  strip_->set_tabs(tabs, active, palette);

  std::size_t index = kNonePage;
  if (s.detail && !s.detail->record) index = kLoadingPage;
  // A tab that is not known draws the properties.
  if (loaded) index = 2 + (s.detail_tab < kDetailTabCount ? s.detail_tab : 0);
  DetailPage* page = page_of(index);
  // Shown before it is filled: a widget not shown yet tells its layout
  // nothing of a changed text, and the page would keep the sizes of its
  // first, empty texts.
  if (index != shown_) {
    // The bounds check allows shown_ to hold an index that names no page, in which case there is
    // nothing to hide.
    if (shown_ < pages_.size() && pages_[shown_] != nullptr) pages_[shown_]->hide();
    page->show();
  }
  page->update_from(s, palette);
  const std::string address = s.detail ? s.detail->address : std::string();
  // Another URL or tab starts at its top; the same one, re-read while a
  // crawl runs, keeps its place.
  if (index != shown_ || address != shown_address_) scroll_->verticalScrollBar()->setValue(0);
  shown_ = index;
  shown_address_ = address;
}

}  // namespace quarnel::app::screens
