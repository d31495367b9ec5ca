/*
 * Builds the main window's content and keeps it in step with the backend. Crawl events reach
 * poll_tick, which updates a few cached fields; render() then redraws title bar, sidebar, status
 * bar and toasts from them. On every fifth tick the fields are read from the backend again, so a
 * missed event does not leave them wrong for long. Screens are pages of one stack, found by their
 * Screen value, and a screen with a registered builder is built when first asked for. Code here
 * reaches dialogs and the program's quit through hooks that the owner may replace.
 */
#include "app/window/root_view.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>
#include <array>
#include <cstdio>
#include <limits>
#include <variant>

#include "analysis/finding_catalogue.h"
#include "app/dialogs/confirmation_dialogs.h"
#include "app/i18n/translate.h"
#include "app/screens/ai_pages/ai_pages_screen.h"
#include "app/screens/crawl/crawl_figures.h"
#include "app/screens/crawl/crawl_screen.h"
#include "app/screens/crawl/crawl_screen_view.h"
#include "app/screens/crawl/table/pages_delegate.h"
#include "app/screens/download/download_screen.h"
#include "app/screens/scheduler/scheduler_screen.h"
#include "app/screens/secondary_screens.h"
#include "app/screens/settings/settings_screen.h"
#include "app/ui/retained_rows.h"
#include "app/ui/background_executor.h"
#include "app/ui/icons.h"
#include "app/ui/number_format.h"
#include "app/ui/tabular_figures.h"
#include "app/ui/toast_clearance.h"
#include "app/updates/app_updater.h"
#include "app/updates/settings_updater_source.h"
#include "app/updates/update_listener.h"
#include "app/window/app_logo.h"
#include "app/window/broken_links_menu.h"
#include "app/window/theme.h"
#include "app/window/window_tasks.h"
#include "core/memory/free_memory.h"
#include "service/crawls/crawl_outcome.h"

namespace quarnel::app {
namespace {

struct ScreenRow {
  std::string_view name;
  std::string_view label_key;
  std::string_view id;
};
// Indexed by Screen value, so the rows must stand in the enum's order. A row too few would still
// compile and leave an empty entry at the end. The id becomes the sidebar button's object name:
// row 5, "download", gives "nav-download".
constexpr std::array<ScreenRow, kScreenCount> kScreens = {{
    {"Crawl", "app.nav.crawl", "crawl"},
    {"List", "app.nav.list", "list"},
    {"Serp", "app.nav.serp", "serp"},
    {"Compare", "app.nav.compare", "compare"},
    {"Visualise", "app.nav.visualise", "visualise"},
    {"Download", "app.nav.download", "download"},
    {"AiPages", "app.nav.ai_pages", "ai_pages"},
    {"History", "app.nav.history", "history"},
    {"Scheduler", "app.nav.scheduler", "scheduler"},
    {"Plugins", "app.nav.plugins", "plugins"},
    {"Settings", "app.nav.settings", "settings"},
}};

// The sidebar's groups; the AI pages screen comes second in the first.
struct NavGroup {
  std::string_view label_key;
  std::vector<Screen> screens;
};
// Each screen has to stand in one of these groups: build_frame makes a button only for the screens
// listed here, while render_sidebar uses the button of every Screen value without a null check. A
// new group also needs the array size raised.
const std::array<NavGroup, 3>& nav_groups() {
  static const std::array<NavGroup, 3> groups = {{
      {"app.nav.group.analyse",
       {Screen::Crawl, Screen::AiPages, Screen::List, Screen::Serp, Screen::Compare, Screen::Visualise}},
      {"app.nav.group.tools", {Screen::Download, Screen::History, Screen::Scheduler, Screen::Plugins}},
      {"app.nav.group.app", {Screen::Settings}},
  }};
  return groups;
}

// The sidebar's icon of each screen, by Screen value.
constexpr std::array<std::string_view, kScreenCount> kScreenIcons = {
    "icons/bug.svg",      "icons/list.svg",     "icons/scan-text.svg",      "icons/git-compare.svg",
    "icons/waypoints.svg", "icons/download.svg", "icons/bot.svg",           "icons/database.svg",
    "icons/calendar-clock.svg", "icons/puzzle.svg", "icons/settings.svg",
};

using screens::kErrorFilters;

std::string text_for(std::string_view key, TextArgs args = {}) { return translate(key, std::nullopt, args).str(); }
QString q(const std::string& text) { return QString::fromStdString(text); }

// Holds a screen's place in the stack until the screen is built; it is
// never shown, as a screen is built before it is made current.
QWidget* make_placeholder() { return new QWidget; }

// A plain widget that acts as a button when the left mouse button is let go over it. With on_click
// empty it does nothing.
class ClickableRow : public QWidget {
 public:
  std::function<void()> on_click;
  using QWidget::QWidget;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // the test of the position lets the user call a click off by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && on_click) on_click();
  }
  void paintEvent(QPaintEvent*) override {
    // Lets the style sheet's background and hover show on a plain QWidget.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
  }
};

// Paints its style sheet background as ClickableRow does, without the click. The bars, the sidebar
// column and the progress track are made of it.
class StyledBox : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
  }
};

QLabel* status_label(QWidget* parent, const char* id) {
  auto* label = new QLabel(parent);
  label->setObjectName(id);
  return label;
}

// A status item: its icon at 0.75 rem before the text; the item's box shows
// and hides both. The text label keeps the item's id.
QLabel* status_item(QWidget* parent, const char* id, const char* icon_name) {
  // The names are a contract: for the id status-rate the box is status-rate-item and the icon
  // status-rate-icon. set_visible_text and paint_item_icon find them by these endings, so a
  // changed ending must change there as well.
  auto* item = new QWidget(parent);
  item->setObjectName(QString::fromLatin1(id) + QStringLiteral("-item"));
  auto* layout = new QHBoxLayout(item);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  auto* icon = new QLabel(item);
  icon->setObjectName(QString::fromLatin1(id) + QStringLiteral("-icon"));
  icon->setProperty("icon", QString::fromLatin1(icon_name));
  icon->setFixedSize(12, 12);
  layout->addWidget(icon);
  auto* label = status_label(item, id);
  ui::use_tabular_figures(label);
  layout->addWidget(label);
  return label;
}

void set_visible_text(QLabel* label, bool visible, const std::string& text) {
  QWidget* item = label->parentWidget();
  // Hiding only the label of a status item would leave its icon standing, so the whole box is
  // switched. A label outside such a box is switched itself. When hidden, the old text stays, as
  // nobody sees it.
  if (item != nullptr && item->objectName().endsWith(QStringLiteral("-item"))) item->setVisible(visible);
  else label->setVisible(visible);
  if (visible) label->setText(q(text));
}

// Repaints the item's icon in a colour of the current theme.
void paint_item_icon(QLabel* label, const QColor& colour) {
  QWidget* item = label->parentWidget();
  if (item == nullptr) return;
  auto* icon = item->findChild<QLabel*>(label->objectName() + QStringLiteral("-icon"));
  if (icon == nullptr) return;
  // The colour is drawn into the pixmap and does not follow the theme by itself, which is why
  // render_status_bar comes through here on each pass.
  icon->setPixmap(ui::icon_pixmap(icon->property("icon").toString().toStdString(), 12, colour));
}

}  // namespace

// The value indexes the table unchecked here and in the next function, so it must be one of the
// kScreenCount screens.
std::string_view screen_name(Screen screen) { return kScreens[static_cast<std::size_t>(screen)].name; }
std::string_view screen_label_key(Screen screen) { return kScreens[static_cast<std::size_t>(screen)].label_key; }
std::string screen_label(Screen screen) { return text_for(screen_label_key(screen)); }

// A choice made by the user wins over the width; only the automatic setting looks at it. A window
// exactly kSidebarCollapseWidth wide keeps its sidebar open, one pixel less collapses it.
bool sidebar_collapsed_for(SidebarPreference preference, int window_width) {
  if (preference == SidebarPreference::automatic) return window_width < kSidebarCollapseWidth;
  return preference == SidebarPreference::collapsed;
}

// Cuts fractions off and shows hours only from one hour on: 59.9 gives "0:59", 3599 gives "59:59"
// and 3661 gives "1:01:01". Negative values and NaN fail both comparisons and come out as "0:00".
std::string elapsed_text(double elapsed_secs) {
  std::uint64_t s = 0;
  // Casting a double too large for the integer type is undefined, so such values are capped first.
  // The limit rounds up to 2^64 as a double, which is the first value that no longer fits; hence
  // >= and not >.
  if (elapsed_secs >= static_cast<double>(std::numeric_limits<std::uint64_t>::max())) {
    s = std::numeric_limits<std::uint64_t>::max();
  } else if (elapsed_secs > 0) {
    s = static_cast<std::uint64_t>(elapsed_secs);
  }
  // The largest value has 16 digits of hours; with ":mm:ss" and the closing zero that is 23 bytes,
  // well within the buffer.
  char buffer[64];
  if (s < 3600) {
    std::snprintf(buffer, sizeof buffer, "%llu:%02llu", static_cast<unsigned long long>(s / 60),
                  static_cast<unsigned long long>(s % 60));
  } else {
    std::snprintf(buffer, sizeof buffer, "%llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
                  static_cast<unsigned long long>((s % 3600) / 60), static_cast<unsigned long long>(s % 60));
  }
  return buffer;
}

// Adds as floats, so two huge counts cannot wrap round as integers would. 30 crawled and 90 queued
// give 0.25; nothing crawled and nothing queued gives 0 instead of a division by zero. The value
// can fall during a crawl, as newly found addresses lengthen the queue.
float progress_fraction(std::uint64_t crawled, std::uint64_t queued) {
  const float sum = static_cast<float>(crawled) + static_cast<float>(queued);
  return sum == 0.0f ? 0.0f : static_cast<float>(crawled) / sum;
}

QuarnelApp::QuarnelApp(BackendHandle backend, QWidget* window, std::string startup_service_error)
    : QWidget(window), backend_(std::move(backend)), window_(window),
      startup_service_error_(std::move(startup_service_error)) {
  setObjectName("root");
  setAttribute(Qt::WA_StyledBackground);
  // Takes the focus when clicked on an empty spot, but is no stop of the Tab
  // key: a stop that shows nothing loses the keyboard user.
  setFocusPolicy(Qt::ClickFocus);
  // Made before everything else, since the hooks and connections below refer to it. Without a
  // window a width of 1480 is assumed.
  crawl_screen_ = new screens::CrawlScreen(backend_, screens::pool_task_runner(),
                                           static_cast<float>(window != nullptr ? window->width() : 1480), this);
  screens::CrawlViewHooks crawl_hooks;
  crawl_hooks.dispatch = [this](Action action) { dispatch(action); };
  crawl_hooks.toast_error = [this](const std::string& text) { push_toast(ui::ToastKind::Error, text); };
  crawl_hooks.toast_success = [this](const std::string& text) { push_toast(ui::ToastKind::Success, text); };
  crawl_screen_->before_replacing_crawl = [this](ReplaceCrawl what, std::function<void(bool)> go,
                                                 std::function<void()> kept) {
    before_replacing_crawl(what, std::move(go), std::move(kept));
  };
  crawl_screen_->choose_mode_hook = [this](bool list) { set_crawl_mode(list); };
  // The crawl's state and error count move with the screen's answers too (the
  // counts read after an end, the start problem found), not only with events.
  connect(crawl_screen_, &screens::CrawlScreen::changed, this, [this] {
    // Only the two parts that read the crawl screen are drawn again, not the whole frame. Both
    // return early while their labels are missing, so a change signalled before build_frame has
    // run does no harm.
    render_status_figures();
    render_url_count();
  });
  // The grid's total comes with its first rows, after the screen's change:
  // the count shows it then, not at the window's next frame.
  connect(crawl_screen_->pages_table(), &screens::PagesDelegate::rows_arrived, this, [this] { render_url_count(); });
  // The crawl screen's slot is left null, as its view needs the stack for a parent and is made
  // after the frame. The other slots need a widget from the start, so that each page's place in
  // the stack can equal its Screen value.
  for (std::size_t i = 0; i < kScreenCount; ++i) {
    if (static_cast<Screen>(i) != Screen::Crawl) screens_[i] = make_placeholder();
  }
  // These builders only run from ensure_built, at the first need of the screen. Until then its
  // typed pointer, such as settings_screen_, must not be used directly.
  builders_[static_cast<std::size_t>(Screen::Settings)] = [this] { build_settings_screen(); };
  builders_[static_cast<std::size_t>(Screen::Download)] = [this] { build_download_screen(); };
  builders_[static_cast<std::size_t>(Screen::Scheduler)] = [this] { build_scheduler_screen(); };
  builders_[static_cast<std::size_t>(Screen::AiPages)] = [this] { build_ai_pages_screen(); };
  poll_task_ = new UiTickLoop(
      backend_->take_crawl_events(), window,
      [this](std::vector<CrawlEvent> events, std::uint64_t tick) { poll_tick(std::move(events), tick); }, this);
  poll_task_->start();
  // Theme colours are written into style sheets and icon pixmaps as they are drawn, so a theme
  // change needs a full render to show.
  connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &QuarnelApp::render);
  // Read before the first render, so that a crawl the backend already has shows at once and not
  // only at the fifth tick.
  read_crawl_state();
  if (window != nullptr) job_notifications_.raise_on_click(window);
  hooks_.quit_application = [] { QApplication::quit(); };
  // The configuration actions edit the crawl screen's configuration in the
  // settings screen's crawl defaults, and an Apply there comes back to it.
  hooks_.current_crawl_config = [this] { return crawl_screen_->config; };
  hooks_.set_crawl_config = [this](const core::CrawlConfig& config) {
    crawl_screen_->config = config;
    // Assigning the configuration signals nothing by itself; the views hear of it through this
    // signal.
    Q_EMIT crawl_screen_->changed();
  };
  hooks_.edit_crawl_defaults = [this](const core::CrawlConfig& config, std::uint8_t section) {
    settings_screen()->open_crawl_defaults(config, section);
  };
  // Creates stack_, the parent of the crawl view below, and the widgets that render() uses without
  // a null check. Nothing that renders or puts a screen in place may come before it.
  build_frame();
  // Built in its place rather than moved in: a move into the styled window
  // restyles every widget of the view a second time.
  crawl_view_ = new screens::CrawlScreenView(crawl_screen_, std::move(crawl_hooks), stack_);
  screens_[static_cast<std::size_t>(Screen::Crawl)] = crawl_view_;
  // Crawl is value 0: the ten placeholders stand at 0 to 9 until this insertion moves them to 1 to
  // 10. From here on a page's index equals its Screen value, which render() relies on.
  stack_->insertWidget(static_cast<int>(Screen::Crawl), crawl_view_);
  screens::install_secondary_screens(*this);
  // Installed on the application and not on this widget, so that the menu keys are seen whichever
  // widget has the focus. Qt drops the filter by itself when this object is destroyed.
  qApp->installEventFilter(this);
  setFocus();
  render();
  // The settings screen may not be built yet; when it is, it reads the
  // updater's status as it draws.
  install_update_listener(updater_handle(), this, [this] { render(); }, this, [this] {
    // Reads the field and not settings_screen(), which would build the whole screen just to redraw
    // it.
    if (settings_screen_ != nullptr) settings_screen_->render();
  });
  screens::set_updater_panel_source(std::make_shared<SettingsUpdaterSource>());
}

QuarnelApp::~QuarnelApp() = default;

void QuarnelApp::build_settings_screen() {
  // Made without a parent: set_screen_view puts it into the stack, which becomes its parent and so
  // its owner. The other build functions do the same.
  auto* screen = new screens::SettingsScreen(backend_);
  screen->set_notice_sink([this](ui::ToastKind kind, const std::string& text) { push_toast(kind, text); });
  screen->dispatch_action = [this](Action action) { dispatch(action); };
  screen->on_config_applied = [this](const core::CrawlConfig& config) {
    // The hook is looked up when a configuration is applied, not when the screen is built, so one
    // put in later by set_hooks takes effect here too.
    if (hooks_.set_crawl_config) hooks_.set_crawl_config(config);
  };
  settings_screen_ = screen;
  set_screen_view(Screen::Settings, screen);
}

void QuarnelApp::build_download_screen() {
  auto* screen = new screens::DownloadScreen(backend_);
  screen->set_notice_sink([this](ui::ToastKind kind, const std::string& text) { push_toast(kind, text); });
  download_screen_ = screen;
  set_screen_view(Screen::Download, screen);
}

void QuarnelApp::build_scheduler_screen() {
  auto* screen = new screens::SchedulerScreen(backend_);
  screen->set_notice_sink([this](ui::ToastKind kind, const std::string& text) { push_toast(kind, text); });
  screen->dispatch_action = [this](Action action) { dispatch(action); };
  scheduler_screen_ = screen;
  set_screen_view(Screen::Scheduler, screen);
}

void QuarnelApp::build_ai_pages_screen() {
  ai_pages::AiPagesHooks hooks;
  hooks.notice = [this](ui::ToastKind kind, const std::string& text) { push_toast(kind, text); };
  hooks.dismiss_notice = [this](const std::string& text) { dismiss_toast(text); };
  hooks.dispatch = [this](Action action) { dispatch(action); };
  hooks.export_finished = [this](const std::string& text, bool ok) {
    // An export is reported the same way as the backend's finished jobs in poll_tick, together
    // with whether the window is active at that moment. Without a window it counts as not active.
    job_notifications_.notify_job_finished(service::finished::Export{text, ok}, window_,
                                           window_ != nullptr && window_->isActiveWindow());
  };
  ai_pages_ = new ai_pages::AiPagesScreen(backend_, std::move(hooks), ui::background_executor());
  set_screen_view(Screen::AiPages, ai_pages_);
}

// The builder has to end in set_screen_view, or the slot keeps its placeholder. Register it before
// the screen is first asked for: one set later runs at the next ensure_built and replaces the view
// in place.
void QuarnelApp::set_screen_builder(Screen screen, std::function<void()> build) {
  builders_[static_cast<std::size_t>(screen)] = std::move(build);
}

void QuarnelApp::ensure_built(Screen screen) {
  std::function<void()>& pending = builders_[static_cast<std::size_t>(screen)];
  // Empty means that the view is already in its slot or that no builder was registered; either way
  // the slot stays as it is.
  if (!pending) return;
  // Taken out first: the build ends in set_screen_view, which drops it.
  const std::function<void()> build = std::move(pending);
  // A moved-from std::function may still hold something, so the slot is emptied outright. If the
  // build itself asks for this screen again, the call returns at once and the screen is not built
  // twice.
  pending = nullptr;
  build();
}

QWidget* QuarnelApp::screen_view(Screen screen) {
  ensure_built(screen);
  return screens_[static_cast<std::size_t>(screen)];
}

// This accessor and the three after it build the screen on first use. Code that only wants to
// refresh a screen that already exists should read the field and test it for null.
ai_pages::AiPagesScreen* QuarnelApp::ai_pages_screen() {
  ensure_built(Screen::AiPages);
  return ai_pages_;
}

screens::SettingsScreen* QuarnelApp::settings_screen() {
  ensure_built(Screen::Settings);
  return settings_screen_;
}

screens::DownloadScreen* QuarnelApp::download_screen() {
  ensure_built(Screen::Download);
  return download_screen_;
}

screens::SchedulerScreen* QuarnelApp::scheduler_screen() {
  ensure_built(Screen::Scheduler);
  return scheduler_screen_;
}

// Replaces all hooks, but where one of these four comes in empty the present one is kept.
// restart_to_update calls quit_application without a test, and calling an empty std::function
// throws. Any other hook left empty is gone afterwards.
void QuarnelApp::set_hooks(RootHooks hooks) {
  RootHooks defaults = std::move(hooks_);
  hooks_ = std::move(hooks);
  if (!hooks_.quit_application) hooks_.quit_application = std::move(defaults.quit_application);
  if (!hooks_.current_crawl_config) hooks_.current_crawl_config = std::move(defaults.current_crawl_config);
  if (!hooks_.set_crawl_config) hooks_.set_crawl_config = std::move(defaults.set_crawl_config);
  if (!hooks_.edit_crawl_defaults) hooks_.edit_crawl_defaults = std::move(defaults.edit_crawl_defaults);
}

// Makes the widgets once; the render functions fill and recolour them later, so neither a theme
// change nor a crawl event creates the frame anew. It must run once only, as a widget takes just
// one layout.
void QuarnelApp::build_frame() {
  auto* root_layout = new QVBoxLayout(this);
  root_layout->setContentsMargins(0, 0, 0, 0);
  root_layout->setSpacing(0);

  // Title bar: menu row, spacer, title.
  auto* title_bar = new StyledBox(this);
  title_bar->setObjectName("titlebar");
  auto* title_layout = new QHBoxLayout(title_bar);
  title_layout->setContentsMargins(8, 2, 0, 2);
  title_layout->setSpacing(0);
  menu_row_ = new QWidget(title_bar);
  menu_row_layout_ = new QHBoxLayout(menu_row_);
  menu_row_layout_->setContentsMargins(0, 0, 0, 0);
  menu_row_layout_->setSpacing(2);
  title_layout->addWidget(menu_row_);
  title_layout->addStretch(1);
  title_label_ = new QLabel(title_bar);
  title_label_->setObjectName("titlebar-title");
  title_layout->addWidget(title_label_);
  root_layout->addWidget(title_bar);

  // Body row: sidebar column and the current screen.
  auto* body = new QWidget(this);
  auto* body_layout = new QHBoxLayout(body);
  body_layout->setContentsMargins(0, 0, 0, 0);
  body_layout->setSpacing(0);
  sidebar_column_ = new StyledBox(body);
  sidebar_column_->setObjectName("sidebar-column");
  auto* column_layout = new QVBoxLayout(sidebar_column_);
  // The right margin of 1 keeps the column's border visible beside its content; kNavTextWidth
  // takes the same pixel off.
  column_layout->setContentsMargins(0, 0, 1, 0);
  column_layout->setSpacing(0);
  sidebar_header_ = new QWidget(sidebar_column_);
  auto* header_layout = new QHBoxLayout(sidebar_header_);
  auto* logo_row = new ClickableRow(sidebar_header_);
  logo_row->setObjectName("sidebar-logo");
  logo_row->setCursor(Qt::PointingHandCursor);
  logo_row->on_click = [this] { toggle_sidebar(); };
  logo_row_ = logo_row;
  auto* logo_layout = new QHBoxLayout(logo_row_);
  logo_layout->setContentsMargins(4, 4, 4, 4);
  logo_image_ = new QLabel(logo_row_);
  logo_image_->setObjectName("sidebar-logo-image");
  logo_layout->addWidget(logo_image_);
  logo_texts_ = new QWidget(logo_row_);
  auto* texts_layout = new QVBoxLayout(logo_texts_);
  texts_layout->setContentsMargins(0, 0, 0, 0);
  texts_layout->setSpacing(0);
  auto* name = new QLabel(QStringLiteral("Quarnel"), logo_texts_);  // the product's name, never translated
  name->setObjectName("sidebar-name");
  texts_layout->addWidget(name);
  tagline_ = new QLabel(logo_texts_);
  tagline_->setObjectName("sidebar-tagline");
  texts_layout->addWidget(tagline_);
  logo_layout->addWidget(logo_texts_, 1);
  header_layout->addWidget(logo_row_);
  column_layout->addWidget(sidebar_header_);

  auto* nav = new QWidget(sidebar_column_);
  nav->setObjectName("sidebar");
  auto* nav_layout = new QVBoxLayout(nav);
  nav_layout->setContentsMargins(8, 8, 8, 8);
  nav_layout->setSpacing(2);
  for (std::size_t g = 0; g < nav_groups().size(); ++g) {
    group_labels_[g] = new QLabel(nav);
    group_labels_[g]->setProperty("kind", "group");
    group_labels_[g]->setContentsMargins(8, g == 0 ? 4 : 12, 0, 4);
    nav_layout->addWidget(group_labels_[g]);
    for (Screen screen : nav_groups()[g].screens) {
      auto* item = new QPushButton(nav);
      item->setObjectName(q("nav-" + std::string(kScreens[static_cast<std::size_t>(screen)].id)));
      item->setProperty("kind", "nav");
      // With TabFocus a click does not give the button the focus, while the Tab key still reaches
      // it.
      item->setFocusPolicy(Qt::TabFocus);
      item->setIconSize(QSize(16, 16));
      connect(item, &QPushButton::clicked, this, [this, screen] { switch_screen(screen); });
      // Filed by Screen value, not by place in the sidebar: AiPages stands second in the first
      // group but has slot 6, where render_sidebar looks for it.
      nav_items_[static_cast<std::size_t>(screen)] = item;
      nav_layout->addWidget(item);
    }
  }
  nav_layout->addStretch(1);
  column_layout->addWidget(nav, 1);
  build_update_footer(column_layout);
  body_layout->addWidget(sidebar_column_);

  stack_ = new QStackedWidget(body);
  // The crawl slot is still null here and is skipped; the constructor inserts its view afterwards.
  for (QWidget* screen : screens_) {
    if (screen != nullptr) stack_->addWidget(screen);
  }
  body_layout->addWidget(stack_, 1);
  root_layout->addWidget(body, 1);

  // Status bar: left group, progress, right group.
  status_bar_ = new StyledBox(this);
  status_bar_->setObjectName("statusbar");
  auto* status_layout = new QHBoxLayout(status_bar_);
  status_layout->setContentsMargins(12, 3, 12, 3);
  status_layout->setSpacing(12);
  auto* state_group = new QWidget(status_bar_);
  auto* state_layout = new QHBoxLayout(state_group);
  state_layout->setContentsMargins(0, 0, 0, 0);
  state_layout->setSpacing(6);
  state_dot_ = status_label(state_group, "status-state-dot");
  state_dot_->setFixedSize(8, 8);
  state_layout->addWidget(state_dot_);
  state_label_ = status_label(state_group, "status-state-label");
  state_layout->addWidget(state_label_);
  status_layout->addWidget(state_group);
  crawled_item_ = status_item(status_bar_, "status-crawled", "icons/circle-check.svg");
  queue_item_ = status_item(status_bar_, "status-queue", "icons/hourglass.svg");
  errors_item_ = status_item(status_bar_, "status-errors-plain", "icons/triangle-alert.svg");
  errors_button_ = new QPushButton(status_bar_);
  errors_button_->setObjectName("status-errors");
  ui::use_tabular_figures(errors_button_);
  errors_button_->setFocusPolicy(Qt::TabFocus);
  connect(errors_button_, &QPushButton::clicked, this, [this] {
    BrokenLinksMenuData data;
    data.broken_links = crawl_screen_->broken_counts.all;
    for (std::string_view id : kErrorFilters) {
      const analysis::FilterDef* filter = analysis::find_filter(id);
      // An id the catalogue does not know is left out of the menu, as there is no name to show for
      // it.
      if (filter == nullptr) continue;
      const std::string name = translate("issues." + std::string(id) + ".filter", filter->name).str();
      const auto found = crawl_screen_->filter_counts.find(std::string(id));
      // A filter missing from the counts is listed with 0 rather than dropped, so the menu has the
      // same entries whatever the crawl has found.
      const std::string count = ui::format_count(found == crawl_screen_->filter_counts.end() ? 0 : found->second);
      const TextArg args[] = {arg("name", name), arg("count", count)};
      data.errors.push_back({q(text_for("app.status.errors_item", args)), std::string(id)});
    }
    data.root_view = this;
    data.show_broken_links = [this] {
      switch_screen(Screen::Crawl);
      // The entry's count is of every broken link: a filter chosen earlier goes.
      crawl_screen_->show_broken_links(screens::kAllBrokenLinks);
    };
    data.select_filter = [this](const std::string& id) {
      switch_screen(Screen::Crawl);
      crawl_screen_->select_filter(screens::tab_of_filter(id), id);
    };
    auto* menu = build_broken_links_menu(data, new QMenu(this));
    // popup() returns at once, so the menu has to outlive this handler and cannot be a local
    // object. The attribute deletes it on closing; otherwise each click would leave one more menu
    // behind as a child of this widget.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(errors_button_->mapToGlobal(QPoint(0, errors_button_->height())));
  });
  errors_button_->setIconSize(QSize(12, 12));
  // The boxes go into the layout, not the labels that status_item returned: adding a label would
  // take it out of its box and away from its icon.
  for (QWidget* w : {crawled_item_->parentWidget(), queue_item_->parentWidget(), errors_item_->parentWidget(),
                     static_cast<QWidget*>(errors_button_)}) {
    status_layout->addWidget(w);
  }
  progress_track_ = new StyledBox(status_bar_);
  progress_track_->setObjectName("status-progress");
  // render_status_bar sizes the fill from the same 120 and 4, so these numbers have to change
  // together. The fill is in no layout and keeps the geometry given there.
  progress_track_->setFixedSize(120, 4);
  progress_fill_ = new StyledBox(progress_track_);
  progress_fill_->setObjectName("status-progress-fill");
  urls_item_ = status_item(status_bar_, "status-urls", "icons/list-filter.svg");
  urls_item_->parentWidget()->setToolTip(q(text_for("app.status.view_urls_tip")));
  status_layout->addWidget(urls_item_->parentWidget());
  status_layout->addWidget(progress_track_);
  status_layout->addStretch(1);
  rate_item_ = status_item(status_bar_, "status-rate", "icons/gauge.svg");
  threads_item_ = status_item(status_bar_, "status-threads", "icons/cpu.svg");
  memory_item_ = status_item(status_bar_, "status-memory", "icons/memory-stick.svg");
  db_item_ = status_item(status_bar_, "status-db", "icons/database.svg");
  elapsed_item_ = status_item(status_bar_, "status-elapsed", "icons/clock.svg");
  for (QLabel* l : {rate_item_, threads_item_, memory_item_, db_item_, elapsed_item_}) {
    status_layout->addWidget(l->parentWidget());
  }
  root_layout->addWidget(status_bar_);

  // Notification layer: above everything, at the bottom right. The stack is
  // anchored at its bottom: it sits down again when one goes.
  toasts_ = new ui::ToastArea(this);
  // The toast area is in no layout, so nothing moves it when its size changes unless place_toasts
  // runs.
  connect(toasts_, &ui::ToastArea::layout_changed, this, [this] { place_toasts(); });
}

MenuBarState QuarnelApp::menu_bar_state() const {
  MenuBarState state;
  state.recent_urls = backend_->recent_urls();
  state.crawling = crawl_state_ == CrawlState::running;
  state.paused = crawl_state_ == CrawlState::paused;
  // A stopped crawl still has the state paused, so both flags are set for it. Whoever reads them
  // must test stopped before paused to tell the two apart.
  state.stopped = state.paused && crawl_stopped_;
  state.analysing = crawl_state_ == CrawlState::analysing;
  state.on_crawl_screen = current_screen_ == Screen::Crawl;
  state.list_mode = crawl_screen_ != nullptr && crawl_screen_->list_mode;
  state.updater = updater_availability();
  return state;
}

// Draws everything from the cached fields and may be called as often as needed once the frame is
// built. The collapsed flag is worked out first, because the sidebar and the update footer read
// it; the toasts come late, because their place depends on the status bar and the current screen.
void QuarnelApp::render() {
  sidebar_collapsed_ = sidebar_collapsed_for(sidebar_preference_, window_ ? window_->width() : width());
  stack_->setCurrentIndex(static_cast<int>(current_screen_));
  render_title_bar(build_menu_bar(menu_bar_state()));
  if (crawl_view_ != nullptr) crawl_view_->render_if_stale();
  render_sidebar();
  render_update_footer();
  render_status_bar();
  place_toasts();
  Q_EMIT rendered();
}

// Keeps the buttons from one render to the next and only adds or deletes at the end of the row,
// since a render comes with each tick that brings events. Deleting a button also takes it out of
// its layout.
void QuarnelApp::render_title_bar(const std::vector<Menu>& menus) {
  while (menu_buttons_.size() > menus.size()) {
    delete menu_buttons_.back();
    menu_buttons_.pop_back();
  }
  while (menu_buttons_.size() < menus.size()) {
    const std::size_t index = menu_buttons_.size();
    auto* button = new QPushButton(menu_row_);
    button->setObjectName(q("menu" + std::to_string(index)));
    button->setProperty("kind", "ghost");
    // A click on a menu title leaves the focus in the field where the user was working.
    button->setFocusPolicy(Qt::NoFocus);
    // Keeps the index and not the menu: the list passed in is a temporary of render() and is gone
    // by the time of a click.
    connect(button, &QPushButton::clicked, this, [this, index] { open_menu(index); });
    menu_row_layout_->addWidget(button);
    menu_buttons_.push_back(button);
  }
  std::vector<std::string> titles;
  for (const Menu& menu : menus) titles.push_back(menu.title);
  // The letters change only with the titles, that is with the language.
  if (titles != mnemonic_titles_) {
    title_mnemonics_ = title_mnemonics(titles, english_menu_titles());
    mnemonic_titles_ = std::move(titles);
  }
  // Called with the state it already has: this changes nothing about Alt, but gives new buttons
  // their text and old ones the titles of a new language.
  show_title_mnemonics(alt_held_);
  const std::string screen = screen_label(current_screen_);
  if (backend_->backend_kind() == "mock") {
    const TextArg args[] = {arg("screen", screen)};
    title_label_->setText(q(text_for("app.titlebar.demo", args)));
  } else {
    title_label_->setText(q(screen));
  }
}

void QuarnelApp::show_title_mnemonics(bool shown) {
  alt_held_ = shown;
  for (std::size_t i = 0; i < menu_buttons_.size() && i < title_mnemonics_.size(); ++i) {
    const QString text = q(shown ? title_mnemonics_[i].marked : title_mnemonics_[i].plain);
    if (menu_buttons_[i]->text() == text) continue;
    // setText() itself registers Alt and the marked letter as the button's shortcut, so the
    // shortcut must be cleared after it; cleared before, it would come back.
    menu_buttons_[i]->setText(text);
    // The marker only underlines: the key itself is the event filter's, which
    // opens the menu at once rather than after a button's animated click.
    menu_buttons_[i]->setShortcut(QKeySequence());
  }
}

void QuarnelApp::build_update_footer(QVBoxLayout* column) {
  // Shown only while a downloaded and verified update waits to be installed.
  update_footer_ = new QWidget(sidebar_column_);
  update_footer_->setObjectName("sidebar-update");
  auto* layout = new QVBoxLayout(update_footer_);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(4);
  update_text_ = new QLabel(update_footer_);
  update_text_->setObjectName("sidebar-update-text");
  update_text_->setWordWrap(true);
  layout->addWidget(update_text_);
  restart_button_ = new QPushButton(update_footer_);
  restart_button_->setObjectName("sidebar-restart");
  restart_button_->setFocusPolicy(Qt::TabFocus);
  connect(restart_button_, &QPushButton::clicked, this, [this] { restart_to_update(); });
  layout->addWidget(restart_button_);
  update_footer_->hide();
  column->addWidget(update_footer_);
}

// A collapsed sidebar has no room for words, so the sentence moves to the button's tooltip and an
// icon takes the place of its caption. The widgets are reused, so each branch also clears what the
// other one set.
void QuarnelApp::render_update_footer() {
  const std::optional<std::string> version = staged_update_version();
  update_footer_->setVisible(version.has_value());
  if (!version) return;
  const KitTheme& theme = active_theme();
  const TextArg args[] = {arg("version", *version)};
  const std::string ready = text_for("shell.updates.sidebar_ready", args);
  update_text_->setVisible(!sidebar_collapsed_);
  update_text_->setText(q(ready));
  update_text_->setStyleSheet(q("color: " + css_colour(theme[ThemeRole::muted_foreground]) + "; font-size: 12px;"));
  restart_button_->setText(sidebar_collapsed_ ? QString() : q(text_for("shell.updates.restart")));
  restart_button_->setToolTip(sidebar_collapsed_ ? q(ready) : QString());
  // The text takes the primary colour's own foreground: white on the light
  // theme's orange would be fine, on the dark theme's amber it is not.
  const QColor on_primary = theme[ThemeRole::primary_foreground];
  restart_button_->setIcon(sidebar_collapsed_ ? ui::icon("icons/refresh-cw.svg", on_primary) : QIcon());
  restart_button_->setStyleSheet(q("QPushButton { background: " + css_colour(theme[ThemeRole::primary]) + "; color: " +
                                   css_colour(theme[ThemeRole::primary_foreground]) +
                                   "; border: none; border-radius: 6px; padding: 4px 8px; }"));
}

void QuarnelApp::restart_to_update() {
  // The backend is shut down only once the update has been accepted. When this fails the program
  // goes on with its backend running and just tells the user.
  if (apply_ready_update()) {
    // The installer replaces the program and starts it again; the settings
    // reach the disk before the windows close.
    backend_->shutdown();
    hooks_.quit_application();
    return;
  }
  push_toast(ui::ToastKind::Error, text_for("shell.updates.restart_failed"));
}

// The room for a sidebar item's text: the column's 190 pixels less its
// border, the list's and the button's side margins, the icon and its gap.
constexpr int kNavTextWidth = 190 - 1 - 2 * 8 - 2 * 8 - 16 - 8;

void QuarnelApp::render_sidebar() {
  const bool collapsed = sidebar_collapsed_;
  const KitTheme& theme = active_theme();
  // The open width is also the first number in kNavTextWidth, which comes to 190 - 1 - 16 - 16 -
  // 16 - 8 = 133 pixels. Change one without the other and labels are shortened too early or cut
  // off.
  sidebar_column_->setFixedWidth(collapsed ? 48 : 190);
  sidebar_header_->layout()->setContentsMargins(collapsed ? 4 : 12, 36, collapsed ? 4 : 12, 4);
  static_cast<QHBoxLayout*>(logo_row_->layout())->setSpacing(collapsed ? 19 : 26);
  logo_image_->setPixmap(logo_image(theme.dark).scaledToHeight(30, Qt::SmoothTransformation));
  logo_image_->setContentsMargins(collapsed ? 0 : 10, 0, 0, 0);
  logo_texts_->setVisible(!collapsed);
  logo_row_->setToolTip(q(text_for("menu.view.toggle_sidebar")));
  tagline_->setText(q(text_for("app.sidebar.tagline")));
  for (std::size_t g = 0; g < nav_groups().size(); ++g) {
    group_labels_[g]->setVisible(!collapsed);
    group_labels_[g]->setText(q(text_for(nav_groups()[g].label_key)));
  }
  for (std::size_t i = 0; i < kScreenCount; ++i) {
    QPushButton* item = nav_items_[i];
    const QString label = q(screen_label(static_cast<Screen>(i)));
    // A label longer than the column (German, Japanese) ends in "…" and shows
    // in full as the tooltip, rather than being cut at the button's edge.
    const QString shown = item->fontMetrics().elidedText(label, Qt::ElideRight, kNavTextWidth);
    item->setText(collapsed ? QString() : shown);
    item->setToolTip(collapsed || shown != label ? label : QString());
    const bool selected = static_cast<Screen>(i) == current_screen_;
    item->setIcon(ui::icon(kScreenIcons[i], selected ? theme[ThemeRole::sidebar_accent_foreground]
                                                     : theme[ThemeRole::muted_foreground]));
    // Qt matches style sheet rules on a property when a widget is polished, not when the property
    // changes, so the button is polished again. That is costly and render() runs often, hence only
    // for buttons whose selection has changed.
    if (item->property("selected").toBool() != selected) {
      item->setProperty("selected", selected);
      item->style()->unpolish(item);
      item->style()->polish(item);
    }
  }
}

void QuarnelApp::render_status_figures() {
  if (state_dot_ == nullptr || crawl_screen_ == nullptr) return;  // before the status bar is built
  const KitTheme& theme = active_theme();
  struct StateLook {
    std::string_view key;
    QColor colour;
  };
  QColor running = theme.dark ? QColor(87, 200, 255) : QColor(0, 115, 178);
  // Idle is the look to start from, and its case below leaves it. The switch has no default, so an
  // outcome without a case of its own would show as idle as well.
  StateLook look{"app.status.idle", theme[ThemeRole::muted_foreground]};
  // As every program tells it (the History list too): a start that reached
  // no page failed, a paused crawl nothing runs for was stopped.
  using service::CrawlOutcome;
  switch (crawl_told_.outcome) {
    case CrawlOutcome::running: look = {"app.status.crawling", running}; break;
    case CrawlOutcome::paused: look = {"app.status.paused", theme[ThemeRole::warning]}; break;
    case CrawlOutcome::stopped: look = {"app.status.stopped", theme[ThemeRole::muted_foreground]}; break;
    case CrawlOutcome::analysing: look = {"app.status.analysing", theme[ThemeRole::info]}; break;
    case CrawlOutcome::finished: look = {"app.status.finished", theme[ThemeRole::success]}; break;
    case CrawlOutcome::failed: look = {"app.status.failed", theme[ThemeRole::danger]}; break;
    case CrawlOutcome::idle: break;
  }
  const QString dot = q("background: " + css_colour(look.colour) + "; border-radius: 4px;");
  // Setting a style sheet makes Qt parse and apply it again even when it is the same. This runs on
  // each render and each change of the crawl screen, so an unchanged dot is left alone.
  if (state_dot_->styleSheet() != dot) state_dot_->setStyleSheet(dot);
  state_label_->setText(q(text_for(look.key)));
  // The Summary's figure, the crawl's told errors, pending as it is until
  // the counts of now arrive.
  const std::optional<std::uint64_t> shown_errors = crawl_screen_->shown_error_count();
  // A count not yet known is treated as 0 for the choice below, while the text is made from the
  // optional itself and can still show it as pending.
  const std::uint64_t error_count = shown_errors.value_or(0);
  const TextArg errors[] = {arg("n", screens::shown_count_text(shown_errors))};
  const std::string errors_text = text_for("app.status.errors", errors);
  // One of the two is visible at a time: a plain label without errors, a button that opens the
  // menu as soon as there is one. Both get the same text, so the switch does not change the words.
  errors_item_->parentWidget()->setVisible(error_count == 0);
  errors_button_->setVisible(error_count > 0);
  errors_item_->setText(q(errors_text));
  errors_button_->setText(q(errors_text));
}

void QuarnelApp::render_status_bar() {
  const KitTheme& theme = active_theme();
  render_status_figures();
  const TextArg crawled[] = {arg("n", ui::format_count(progress_.crawled))};
  crawled_item_->setText(q(text_for("app.status.crawled", crawled)));
  const TextArg queued[] = {arg("n", ui::format_count(progress_.queued))};
  queue_item_->setText(q(text_for("app.status.queue", queued)));
  errors_button_->setIcon(ui::icon("icons/triangle-alert.svg", theme[ThemeRole::danger]));
  render_url_count();
  for (QLabel* item : {crawled_item_, queue_item_, errors_item_, rate_item_, threads_item_, memory_item_, db_item_,
                       elapsed_item_, urls_item_}) {
    paint_item_icon(item, theme[ThemeRole::muted_foreground]);
  }
  errors_button_->setToolTip(q(text_for("app.status.errors_tip")));

  // Goes by the bare state, so a stopped crawl, whose state is paused, keeps its progress bar,
  // while its rate and workers are hidden by crawl_live() further down.
  const bool moving = crawl_state_ == CrawlState::running || crawl_state_ == CrawlState::paused;
  progress_track_->setVisible(moving);
  // A style sheet reaches the children of its widget, so this one colours the fill too. The
  // selectors by object name keep the two colours apart.
  progress_track_->setStyleSheet(q("QWidget#status-progress { background: " + css_colour(theme[ThemeRole::muted]) +
                                   "; border-radius: 2px; } QWidget#status-progress-fill { background: " +
                                   css_colour(theme[ThemeRole::primary]) + "; border-radius: 2px; }"));
  // The cast cuts off: 30 crawled of 120 known fill 30 pixels, while 1 of 1000 comes to 0.12 and
  // fills none yet.
  progress_fill_->setGeometry(0, 0, static_cast<int>(120 * progress_fraction(progress_.crawled, progress_.queued)), 4);

  // Rate and workers are a running job's: a stopped crawl has neither.
  const bool active = crawl_live();
  const TextArg rate_args[] = {arg("rate", ui::format_rate(progress_.urls_per_sec))};
  set_visible_text(rate_item_, active, text_for("app.status.urls_per_sec", rate_args));
  const TextArg thread_args[] = {arg("n", std::to_string(progress_.active_threads))};
  set_visible_text(threads_item_, active, translate_plural("app.status.threads", progress_.active_threads, thread_args).str());
  const TextArg memory[] = {arg("size", ui::format_byte_size(progress_.memory_bytes))};
  // For memory, database size and elapsed time a value of zero hides the item instead of showing
  // an empty figure. They do not depend on a running crawl, so they can stay after its end.
  set_visible_text(memory_item_, progress_.memory_bytes > 0, text_for("app.status.memory", memory));
  const TextArg db[] = {arg("size", ui::format_byte_size(progress_.db_bytes))};
  set_visible_text(db_item_, progress_.db_bytes > 0, text_for("app.status.db", db));
  set_visible_text(elapsed_item_, progress_.elapsed_secs > 0.0, elapsed_text(progress_.elapsed_secs));
}

void QuarnelApp::set_screen_view(Screen screen, QWidget* view, std::function<void()> on_show) {
  const auto i = static_cast<std::size_t>(screen);
  QWidget* old = screens_[i];
  // Inserted before the old view is taken out, which leaves the other pages where they were: in
  // slot 5 the new view pushes the old one to 6, and its removal brings the later pages back.
  // stack_ must exist and the slot must hold a widget.
  stack_->insertWidget(static_cast<int>(i), view);
  stack_->removeWidget(old);
  // The view it replaces goes once no menu or dialog of it is open.
  ui::retire_row(old);
  screens_[i] = view;
  // A view given without an on_show also drops the one of the view before it, which might refer to
  // a widget that is about to go.
  on_show_[i] = std::move(on_show);
  builders_[i] = nullptr;  // a view put in by hand is not replaced by a later build
  // Inserting or removing a page can move the stack's current index or make another page current,
  // so the screen on show is set again.
  stack_->setCurrentIndex(static_cast<int>(current_screen_));
}

// The order matters: the build comes first, because it fills the on-show callback and the typed
// pointers used below without a test. The reloads come before render(), so the screen is not first
// painted with its old content.
void QuarnelApp::switch_screen(Screen screen) {
  ensure_built(screen);
  if (const auto& on_show = on_show_[static_cast<std::size_t>(screen)]) on_show();
  current_screen_ = screen;
  // A screen reloads what it shows each time it is switched to.
  if (screen == Screen::AiPages && ai_pages_) ai_pages_->refresh();
  // Each screen's on-show reload, before it is painted again.
  if (screen == Screen::Settings) settings_screen_->reload();
  if (screen == Screen::Scheduler) scheduler_screen_->reload_schedules();
  // Takes the focus away from a field of the screen being left. A caller that wants it in a field
  // of the new screen has to set it after this call, or it is lost here.
  if (!hasFocus()) setFocus();
  render();
  // Told after render(), when the crawl view is already the stack's current page.
  if (screen == Screen::Crawl) crawl_screen_->on_shown();
}

void QuarnelApp::render_url_count() {
  if (urls_item_ == nullptr || crawl_screen_ == nullptr) return;
  // Hidden while a search's rows are being counted, for the moment it takes.
  const std::optional<std::uint64_t> count = crawl_screen_->rows_on_show();
  // All three must hold: the crawl screen is current, it has results, and the count is known. The
  // 0 used for an unknown count below is never seen, because set_visible_text skips the text of a
  // hidden item.
  const bool shown = current_screen_ == Screen::Crawl && crawl_screen_->has_results() && count;
  const TextArg args[] = {arg("n", ui::format_count(count.value_or(0)))};
  set_visible_text(urls_item_, shown, translate_plural("crawl.urls", count.value_or(0), args).str());
}

// A new width can cross the point at which the sidebar collapses, and the toasts are anchored to
// the bottom right corner; both are settled in render().
void QuarnelApp::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  render();
}

void QuarnelApp::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) {
    retitle_window();
    render();
  }
  // Coming back to the window clears the badge of the jobs that finished meanwhile.
  if (event->type() == QEvent::ActivationChange && window_) {
    job_notifications_.activation_changed(window_, window_->isActiveWindow());
  }
  // The platform's palette changes with the system's appearance.
  if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange) {
    follow_system_appearance(*backend_);
  }
}

void follow_system_appearance(Backend& backend) {
  const DesktopSettings settings = backend.settings();
  // Any other theme is the user's own choice and stays as it is when the system's appearance
  // changes. The settings are read at each call, so a choice made since the last one counts.
  if (settings.theme == ThemeMode::System) apply_theme(settings.theme, settings.custom_theme_path);
}

void QuarnelApp::retitle_window() {
  if (window_) window_->setWindowTitle(q(text_for("app.window.title")));
}

void QuarnelApp::read_crawl_state() {
  crawl_state_ = backend_->crawl_state();
  // Asked only for a paused crawl, so the flag is false in any other state. poll_tick sets the
  // same fields when the state changes and has to keep to the same rule.
  crawl_stopped_ = crawl_state_ == CrawlState::paused && backend_->crawl_stopped();
  crawl_told_ = backend_->crawl_told();
  progress_ = backend_->crawl_progress();
}

bool QuarnelApp::settled() const {
  // True only for the moment of the call: the next tick or click can start new work. It covers the
  // crawl screen's tasks and the background executor, not a crawl that is running in the backend.
  return crawl_screen_->tasks()->in_flight() == 0 && ui::background_executor()->activeThreadCount() == 0;
}

bool QuarnelApp::crawl_live() const { return crawl_in_progress(crawl_state_, crawl_stopped_); }

void QuarnelApp::poll_tick(std::vector<CrawlEvent> events, std::uint64_t tick) {
  tick_ = tick;
  bool changed = false;
  // Events are applied in the order they came, so of several progress reports in one tick the last
  // one is drawn. Each event also goes to the crawl screen, after the fields here have been
  // updated from it.
  for (CrawlEvent& event : events) {
    changed = true;
    if (const auto* state = std::get_if<crawler::event::StateChanged>(&event)) {
      crawl_state_ = state->state;
      // The event is used for the state alone; whether the crawl was stopped and how it is told
      // come from the backend, which may already be further on than the event. The read on every
      // fifth tick brings the fields together again.
      crawl_stopped_ = crawl_state_ == CrawlState::paused && backend_->crawl_stopped();
      crawl_told_ = backend_->crawl_told();
    }
    if (const auto* progress = std::get_if<crawler::event::Progress>(&event)) progress_ = progress->progress;
    crawl_screen_->on_crawl_event(event);
  }
  // Waits for the first tick and is bound to that one number, so the message appears once and not
  // with each later tick.
  if (tick_ == 1 && !startup_service_error_.empty()) {
    const TextArg args[] = {arg("err", startup_service_error_)};
    push_toast(ui::ToastKind::Error, text_for("app.startup.demo_data", args));
  }
  // The slower work is done on ticks 5, 10, 15 and so on. The state is read before anything else,
  // because release_memory_after_crawl compares it with the last one and render() draws it.
  if (tick_ % 5 == 0) {
    read_crawl_state();
    for (const Notice& notice : backend_->take_notices()) {
      // A notice marked as both warning and error shows as a warning, since that is tested first.
      const ui::ToastKind kind = notice.warning ? ui::ToastKind::Warning
                                 : notice.error ? ui::ToastKind::Error
                                                : ui::ToastKind::Success;
      push_toast(kind, notice.text);
    }
    for (FinishedJob& job : backend_->take_finished_jobs()) {
      job_notifications_.notify_job_finished(std::move(job), window_, window_ != nullptr && window_->isActiveWindow());
    }
    // Only the screen on show is polled. The settings, scheduler and AI pages screens catch up in
    // switch_screen, which has also built a screen before making it current; that is why some
    // pointers here are used untested.
    if (current_screen_ == Screen::Crawl) crawl_screen_->poll_tick();
    if (current_screen_ == Screen::AiPages && ai_pages_ != nullptr) ai_pages_->poll();
    if (current_screen_ == Screen::Settings) settings_screen_->poll_status();
    if (current_screen_ == Screen::Download) download_screen_->refresh_jobs();
    if (current_screen_ == Screen::Scheduler) scheduler_screen_->refresh_schedules();
    release_memory_after_crawl();
    // Every fifth tick draws even without events, so figures that changed only in the backend
    // still reach the status bar.
    changed = true;
  }
  if (changed) render();
}

void QuarnelApp::release_memory_after_crawl() {
  const bool live = crawl_live();
  // Reacts to the change from live to not live, not to the state itself, so an idle window does
  // not ask again and again. The request then stays pending over later calls until the screen's
  // reads are done.
  if (was_live_ && !live) release_pending_ = true;
  was_live_ = live;
  // The service hands its free pages back as the run ends; the window's own
  // reads of the ended crawl come after that and free as much again.
  if (!release_pending_ || crawl_screen_->reads_under_way()) return;
  // Cleared before the work is started, so one ended crawl leads to one release: live, then ended
  // with reads under way, then ended with none gives a single start at the third call.
  release_pending_ = false;
  ++memory_releases_;
  // Runs in the background so that handing memory back does not hold up the window. It captures
  // nothing, so it does not depend on this object still being there.
  ui::background_executor()->start([] { (void)core::release_free_memory(); });
}

void QuarnelApp::place_toasts() {
  toasts_->adjustSize();
  const QSize size = toasts_->sizeHint();
  // Bottom right, above the status bar and above a screen's bottom bar of
  // actions; the other screens keep their actions at the top, where a toast
  // would cover them.
  const int bottom = ui::toast_floor(this, screens_[static_cast<std::size_t>(current_screen_)],
                                     status_bar_ != nullptr ? status_bar_->geometry().top() : height());
  // In a window 1480 wide with its floor at 890, an area of 300 by 80 lands at x 1480 - 300 - 16 =
  // 1164 and y 890 - 80 - 12 = 798. The maximum with 0 keeps the top of a tall stack inside the
  // window, at the price of covering what is below.
  toasts_->setGeometry(width() - size.width() - 16, std::max(0, bottom - size.height() - 12), size.width(),
                       size.height());
  toasts_->raise();
}

void QuarnelApp::push_toast(ui::ToastKind kind, const std::string& text) {
  ui::show_toast(toasts_, ui_palette(), kind, q(text));
  // The new toast has changed the size of the area, and its position is counted from the bottom
  // right, so it is placed again at once.
  place_toasts();
}

void QuarnelApp::dismiss_toast(const std::string& text) {
  // The text is all that tells one toast from another here, so it has to be the same as the one
  // that was pushed, in the same language.
  ui::dismiss_toast(toasts_, q(text));
  place_toasts();
}

std::vector<std::string> QuarnelApp::visible_toasts() const {
  std::vector<std::string> texts;
  for (ui::Toast* toast : toasts_->toasts()) texts.push_back(toast->message().toStdString());
  return texts;
}

}  // namespace quarnel::app
