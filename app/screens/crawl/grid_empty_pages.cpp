/*
 * Decides what stands in for the URL grid's rows and draws it. empty_page_for() picks a page from
 * the crawl, search and tab state; show_page() then has made() build that page's panel if there is
 * none yet, hides the others and leaves texts and styles to set_page(). Building and setting are
 * split because the controls are created without a palette, so a page is complete only once
 * set_page() has run. Button clicks go out through the dispatch function given to the constructor,
 * while the guide links open a web page.
 */
#include "app/screens/crawl/grid_empty_pages.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/i18n/translate.h"
#include "app/screens/crawl/empty_state.h"
#include "app/screens/crawl/tone.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/shared_rows.h"
#include "app/ui/ui_text.h"
#include "app/window/theme.h"

namespace quarnel::app::screens {
namespace {

// key is looked up for the link's text on each restyling; path is appended to "/guides/" before
// docs_url() makes an address of it.
struct Guide {
  const char* id;
  const char* key;
  const char* path;
};
// Read by the same index as links_, which holds three buttons: with fewer entries here, made() and
// set_page() would read past the end.
constexpr Guide kGuides[] = {{"guide-first", "crawl.start.guide.first", "first-site-crawl"},
                             {"guide-fix", "crawl.start.guide.fix", "read-and-fix-findings"},
                             {"guide-import", "crawl.start.guide.import", "import-search-console-and-analytics-data"}};

}  // namespace

EmptyPage empty_page_for(bool crawl_open, bool search_active, bool text_only, TabKind tab) {
  // A search outranks the missing crawl: no crawl with a search active gives no_match, not start.
  if (!crawl_open && !search_active) return EmptyPage::start;
  // Holds only without a search, so tab 15 of a text-only crawl gives needs_rendering, and
  // no_match as soon as a search is active.
  if (text_only && !search_active && (tab == 15 || tab == 22 || tab == 27)) return EmptyPage::needs_rendering;
  if (search_active) return EmptyPage::no_match;
  return EmptyPage::empty;
}

// No page is built here; the column stays empty until the first show_page().
GridEmptyPages::GridEmptyPages(std::function<void(Action)> dispatch, QWidget* parent)
    : QWidget(parent), dispatch_(std::move(dispatch)) {
  setObjectName(QStringLiteral("grid-empty"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
}

EmptyPanel* GridEmptyPages::made(EmptyPage page) {
  // A reference into the array, so assigning slot below also records the panel for later calls.
  EmptyPanel*& slot = pages_[static_cast<std::size_t>(page)];
  if (slot != nullptr) return slot;
  slot = new EmptyPanel(this);
  layout()->addWidget(slot);
  // Copied into the click handlers below. It reads dispatch_ at the moment of the click and does
  // nothing if no function was given.
  auto dispatch = [this](Action action) {
    if (dispatch_) dispatch_(action);
  };
  switch (page) {
    case EmptyPage::start: {
      slot->setObjectName(QStringLiteral("start-page"));
      auto* buttons = new QHBoxLayout();
      start_row_ = buttons;
      buttons->addStretch(1);
      profile_ = new QPushButton(slot);
      profile_->setObjectName(QStringLiteral("start-profile"));
      connect(profile_, &QPushButton::clicked, this, [dispatch] { dispatch(Action::LoadProfile); });
      buttons->addWidget(profile_);
      open_ = new QPushButton(slot);
      open_->setObjectName(QStringLiteral("start-open"));
      connect(open_, &QPushButton::clicked, this, [dispatch] { dispatch(Action::OpenCrawl); });
      buttons->addWidget(open_);
      buttons->addStretch(1);
      slot->column()->addLayout(buttons);
      // Made without a height, since no palette is at hand here; set_page() sizes it through the
      // kept pointer. The layout owns it.
      guides_gap_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
      slot->column()->addSpacerItem(guides_gap_);
      guides_ = new QLabel(slot);
      guides_->setAlignment(Qt::AlignCenter);
      slot->column()->addWidget(guides_);
      for (std::size_t i = 0; i < links_.size(); ++i) {
        const std::string path = std::string("/guides/") + kGuides[i].path;
        // Starts with an empty text and a default palette, which set_page() replaces. The path is
        // captured by value because the loop's string is gone by the time of a click.
        links_[i] = ui::text_link(QString::fromLatin1(kGuides[i].id), QString(),
                                  [path] { QDesktopServices::openUrl(QUrl(ui::qtext(docs_url(path)))); },
                                  ui::UiPalette{}, slot);
        slot->column()->addWidget(links_[i], 0, Qt::AlignHCenter);
      }
      break;
    }
    case EmptyPage::needs_rendering:
      slot->setObjectName(QStringLiteral("needs-rendering"));
      open_rendering_ = new QPushButton(slot);
      open_rendering_->setObjectName(QStringLiteral("open-rendering"));
      connect(open_rendering_, &QPushButton::clicked, this, [dispatch] { dispatch(Action::ConfigSection2); });
      slot->column()->addWidget(open_rendering_, 0, Qt::AlignHCenter);
      break;
    case EmptyPage::no_match: slot->setObjectName(QStringLiteral("empty-search")); break;
    case EmptyPage::empty: slot->setObjectName(QStringLiteral("empty-view")); break;
  }
  return slot;
}

void GridEmptyPages::show_page(EmptyPage page, const ui::UiPalette& palette) {
  EmptyPanel* shown = made(page);
  for (EmptyPanel* other : pages_) {
    if (other != nullptr && other != shown) other->hide();
  }
  // Shown before it is set: a widget not shown yet tells its layout nothing
  // of a changed text.
  shown->show();
  const QString look = look_key(palette);
  // Restyling is skipped while the palette's key equals the one kept for this page. Each page
  // keeps its own key, so a page hidden during a change catches up at its next showing.
  if (looks_[static_cast<std::size_t>(page)] != look) {
    looks_[static_cast<std::size_t>(page)] = look;
    set_page(page, palette);
  }
}

// Needs made() to have run for the same page: the panel and the page's own controls are null
// before that.
void GridEmptyPages::set_page(EmptyPage page, const ui::UiPalette& palette) {
  EmptyPanel* panel = pages_[static_cast<std::size_t>(page)];
  switch (page) {
    case EmptyPage::start: {
      panel->set(QStringLiteral("icons/play.svg"), ui::tr_key("crawl.start.title"), ui::tr_key("crawl.start.body"),
                 palette);
      start_row_->setSpacing(ui::rem_px(palette, 0.5));
      start_row_->setContentsMargins(0, ui::rem_px(palette, 0.25), 0, 0);
      guides_gap_->changeSize(0, ui::rem_px(palette, 0.75), QSizePolicy::Minimum, QSizePolicy::Fixed);
      // A spacer resized after it was added does not tell its layout, so the cached sizes are
      // dropped by hand.
      panel->column()->invalidate();
      profile_->setText(ui::tr_key("crawl.start.profile"));
      ui::style_kit_button(profile_, ui::ButtonStyle::Outline, palette, QStringLiteral("icons/sliders-horizontal.svg"));
      open_->setText(ui::tr_key("crawl.start.open"));
      ui::style_kit_button(open_, ui::ButtonStyle::Outline, palette, QStringLiteral("icons/folder-open.svg"));
      QFont font = guides_->font();
      font.setPixelSize(ui::rem_px(palette, 0.75));
      font.setWeight(QFont::DemiBold);
      guides_->setFont(font);
      guides_->setText(ui::tr_key("crawl.start.guides"));
      set_tone(guides_, palette.muted_foreground, palette);
      for (std::size_t i = 0; i < links_.size(); ++i) {
        links_[i]->setText(ui::tr_key(kGuides[i].key));
        ui::style_text_link(links_[i], palette);
      }
      break;
    }
    case EmptyPage::needs_rendering:
      panel->set(QStringLiteral("icons/gauge.svg"), ui::tr_key("crawl.table.needs_rendering.title"),
                 ui::tr_key("crawl.table.needs_rendering.body"), palette);
      open_rendering_->setText(ui::tr_key("crawl.open_rendering"));
      ui::style_kit_button(open_rendering_, ui::ButtonStyle::Outline, palette);
      break;
    case EmptyPage::no_match:
      panel->set(QStringLiteral("icons/inbox.svg"), ui::tr_key("crawl.table.empty_search.title"),
                 ui::tr_key("crawl.table.empty_search.body"), palette);
      break;
    case EmptyPage::empty:
      panel->set(QStringLiteral("icons/inbox.svg"), ui::tr_key("crawl.table.empty.title"),
                 ui::tr_key("crawl.table.empty.body"), palette);
      break;
  }
}

}  // namespace quarnel::app::screens
