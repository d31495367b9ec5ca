// QuarnelApp: the root view of the main window. It owns one view per screen
// and knows which is shown, mirrors the backend's crawl state and progress
// for the title bar, sidebar and status bar, answers every window-wide
// action, and runs the 100 ms refresh tick that carries the backend's crawl
// events and notices into the window.
//
// Widgets are retained, so "render" here is render(): it brings every
// widget of the frame (titles, menu buttons, sidebar, status bar) up to the
// root's fields. It runs after every change of them, on a resize (the
// automatic sidebar follows the width) and on a language or theme change.
#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/window/actions.h"
#include "app/backend/backend.h"
#include "app/dialogs/replace_crawl.h"
#include "app/window/job_notifications.h"
#include "app/window/menu_bar.h"
#include "app/ui/toast.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class QHBoxLayout;
class QVBoxLayout;
class QMenu;

namespace quarnel::app {

class UiTickLoop;
namespace screens {
class CrawlScreen;
class CrawlScreenView;
class DownloadScreen;
class SchedulerScreen;
class SettingsScreen;
}  // namespace screens

namespace ai_pages {
class AiPagesScreen;
}

enum class Screen : std::uint8_t {
  Crawl, List, Serp, Compare, Visualise, Download, AiPages, History, Scheduler, Plugins, Settings,
};
inline constexpr std::size_t kScreenCount = 11;

// "Crawl", "List", ... as the screenshot report names them.
std::string_view screen_name(Screen screen);
std::string_view screen_label_key(Screen screen);
// The translated label.
std::string screen_label(Screen screen);

enum class SidebarPreference : std::uint8_t { expanded = 0, collapsed = 1, automatic = 2 };

// The window width below which the automatic sidebar collapses.
inline constexpr int kSidebarCollapseWidth = 1180;
bool sidebar_collapsed_for(SidebarPreference preference, int window_width);

// Follows the system's light or dark appearance while the theme setting is
// System; a fixed theme ignores it.
void follow_system_appearance(Backend& backend);

// Elapsed time as the status bar shows it: "m:ss", from an hour "h:mm:ss".
std::string elapsed_text(double elapsed_secs);
// Fill of the 120 px progress track.
float progress_fraction(std::uint64_t crawled, std::uint64_t queued);

// What the window's dialogs and flows do that the root view starts; each
// has a default and the screens' issues replace them.
struct RootHooks {
  std::function<void(std::function<void()> confirmed)> open_quit_dialog;
  std::function<void(std::function<void()> confirmed)> open_new_crawl_dialog;
  // The question before an action takes the place of a running crawl.
  // `cancelled` runs when the user keeps the running crawl.
  std::function<void(ReplaceCrawl what, std::function<void()> confirmed, std::function<void()> cancelled)>
      open_replace_crawl_dialog;
  std::function<void(const std::string& backend_kind)> open_about_dialog;
  std::function<void(std::string_view modifier_label)> open_shortcuts_dialog;
  std::function<void()> open_support_dialog;
  std::function<void(Action action)> start_export_flow;
  // Opens the settings screen's crawl-defaults editor on a copy of the crawl
  // screen's configuration at a section (0 to 11); the settings screen joins here.
  std::function<void(const core::CrawlConfig& config, std::uint8_t section)> edit_crawl_defaults;
  std::function<void()> quit_application;
  // Whether an export's file is still being written: quitting asks first.
  std::function<bool()> exports_running;
  // The crawl screen's configuration: what the configuration actions open,
  // and where an applied crawl default goes.
  std::function<core::CrawlConfig()> current_crawl_config;
  std::function<void(const core::CrawlConfig&)> set_crawl_config;
};

class QuarnelApp : public QWidget {
  Q_OBJECT
 public:
  QuarnelApp(BackendHandle backend, QWidget* window, std::string startup_service_error = {});
  ~QuarnelApp() override;

  // Fields other parts read.
  Screen current_screen() const { return current_screen_; }
  CrawlState crawl_state() const { return crawl_state_; }
  bool crawl_stopped() const { return crawl_stopped_; }
  // A crawl runs, is paused or analyses; a stopped or ended one does not.
  bool crawl_live() const;
  const CrawlProgress& progress() const { return progress_; }
  SidebarPreference sidebar_preference() const { return sidebar_preference_; }
  bool sidebar_collapsed() const { return sidebar_collapsed_; }
  std::uint8_t export_format() const { return export_format_; }
  const BackendHandle& backend() const { return backend_; }
  std::uint64_t tick_count() const { return tick_; }
  // How often the window handed the allocator's free pages back: once after
  // each crawl it showed has ended and its last reads have come in.
  std::uint64_t memory_releases() const { return memory_releases_; }
  // Nothing the window asked for is on its way: the crawl screen's reads are
  // in and no background task of the screens runs. What a picture waits for.
  bool settled() const;
  JobNotifications& job_notifications() { return job_notifications_; }
  // The crawl screen is the first one shown and is built with the window.
  screens::CrawlScreen* crawl_screen() const { return crawl_screen_; }
  screens::CrawlScreenView* crawl_view() const { return crawl_view_; }
  // Every other screen is built the first time it is shown or asked for
  // here, so the window's first frame waits only for the crawl screen.
  QWidget* screen_view(Screen screen);
  ai_pages::AiPagesScreen* ai_pages_screen();
  screens::SettingsScreen* settings_screen();
  screens::DownloadScreen* download_screen();
  screens::SchedulerScreen* scheduler_screen();
  bool screen_built(Screen screen) const { return !builders_[static_cast<std::size_t>(screen)]; }

  void switch_screen(Screen screen);
  // Puts a built screen in place of its placeholder; `on_show` runs each
  // time the screen is made current, before it is shown.
  void set_screen_view(Screen screen, QWidget* view, std::function<void()> on_show = {});
  // How a screen is built on first need; `build` ends in set_screen_view.
  void set_screen_builder(Screen screen, std::function<void()> build);
  MenuBarState menu_bar_state() const;

  // True when the root has a listener for the action on its current frame.
  bool handles(Action action) const;
  // Runs the root's listener; false when none is registered (the action
  // then goes on to the application level).
  bool dispatch(Action action);

  void set_hooks(RootHooks hooks);
  // Every action that would take the place of the loaded crawl comes here
  // first (a start from an address or a list, a mode change, a stored crawl
  // opened or resumed): while a crawl is in progress it asks, and only a
  // confirmed question stops that crawl and goes on (BeforeReplacingCrawl).
  void before_replacing_crawl(ReplaceCrawl what, std::function<void(bool replaced)> go,
                              std::function<void()> kept = {});
  // The crawl screen's mode: a change while a crawl is in progress is a new
  // crawl, asked for first.
  void set_crawl_mode(bool list);
  // The program-wide notification list; the dialogs' issue replaces it.
  void push_toast(ui::ToastKind kind, const std::string& text);
  // The oldest toast on show with this text goes.
  void dismiss_toast(const std::string& text);
  std::vector<std::string> visible_toasts() const;

  // Fills a popup with the entries of the menu at `path` (a top-level
  // index, then submenu positions).
  void build_context_menu(QMenu* popup, const MenuBarState& state, const std::vector<std::size_t>& path);
  // The keyboard's way in (Alt or F10): the first title's popup, with Left
  // and Right moving along the titles.
  void open_menu_bar();
  // The title popup on show, if one is.
  QMenu* open_menu_popup() const;

  void render();
  // One refresh tick with the events taken in it, as the 100 ms tick loop
  // runs it; tests call it directly.
  void poll_tick(std::vector<CrawlEvent> events, std::uint64_t tick);

 Q_SIGNALS:
  void rendered();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  // Alt pressed and let go on its own, or F10, opens the menus.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build_frame();
  void render_title_bar(const std::vector<Menu>& menus);
  void render_sidebar();
  void render_status_bar();
  // The state and the error count: the parts of the status bar that follow
  // the crawl screen's answers.
  void render_status_figures();
  void open_menu(std::size_t index);
  void place_toasts();
  void toggle_sidebar();
  void toggle_theme();
  // Once an ended crawl's last reads are in: the allocator's free pages go
  // back to the system.
  void release_memory_after_crawl();
  void open_recent(std::size_t index);
  void edit_crawl_defaults(std::uint8_t section);
  void new_crawl();
  // New crawl once nothing runs: the loaded crawl forgotten, the crawl
  // screen at its start with the focus in its address input.
  void clear_for_new_crawl();
  void open_load_profile_dialog();
  void open_save_profile_dialog();
  void render_url_count();
  void quit();
  void retitle_window();
  void dispatch_ai_pages_action(Action action);
  void build_update_footer(QVBoxLayout* column);
  void render_update_footer();

 public:
  // The sidebar's restart button: starts the staged installer and quits, or
  // says why the update cannot be applied.
  void restart_to_update();

 private:
  void build_settings_screen();
  void build_download_screen();
  void build_scheduler_screen();
  void build_ai_pages_screen();
  void ensure_built(Screen screen);

  BackendHandle backend_;
  QPointer<QWidget> window_;
  std::string startup_service_error_;
  std::array<QWidget*, kScreenCount> screens_{};
  ai_pages::AiPagesScreen* ai_pages_ = nullptr;
  std::array<std::function<void()>, kScreenCount> on_show_{};
  std::array<std::function<void()>, kScreenCount> builders_{};
  screens::SettingsScreen* settings_screen_ = nullptr;
  screens::DownloadScreen* download_screen_ = nullptr;
  screens::SchedulerScreen* scheduler_screen_ = nullptr;
  Screen current_screen_ = Screen::Crawl;
  // The backend's crawl state and progress, read again every fifth tick.
  void read_crawl_state();
  CrawlState crawl_state_{};
  bool crawl_stopped_ = false;
  service::ToldState crawl_told_;
  CrawlProgress progress_{};
  SidebarPreference sidebar_preference_ = SidebarPreference::automatic;
  bool sidebar_collapsed_ = false;
  std::uint8_t export_format_ = 0;
  UiTickLoop* poll_task_ = nullptr;
  std::uint64_t tick_ = 0;
  bool was_live_ = false;
  bool release_pending_ = false;
  std::uint64_t memory_releases_ = 0;
  bool alt_alone_ = false;  // Alt is down and no other key or click came since
  // While Alt is down the titles show their Alt letters underlined.
  bool alt_held_ = false;
  std::vector<TitleMnemonic> title_mnemonics_;
  std::vector<std::string> mnemonic_titles_;  // the titles title_mnemonics_ was made for
  void show_title_mnemonics(bool shown);
  RootHooks hooks_;
  JobNotifications job_notifications_;
  screens::CrawlScreen* crawl_screen_ = nullptr;
  screens::CrawlScreenView* crawl_view_ = nullptr;

  // The frame's widgets.
  QWidget* menu_row_ = nullptr;
  QHBoxLayout* menu_row_layout_ = nullptr;
  std::vector<QPushButton*> menu_buttons_;
  QLabel* title_label_ = nullptr;
  QWidget* sidebar_column_ = nullptr;
  QWidget* sidebar_header_ = nullptr;
  QWidget* logo_row_ = nullptr;
  QLabel* logo_image_ = nullptr;
  QWidget* logo_texts_ = nullptr;
  QLabel* tagline_ = nullptr;
  std::array<QLabel*, 3> group_labels_{};
  std::array<QPushButton*, kScreenCount> nav_items_{};
  QStackedWidget* stack_ = nullptr;
  QWidget* status_bar_ = nullptr;
  QLabel* state_dot_ = nullptr;
  QLabel* state_label_ = nullptr;
  QLabel* crawled_item_ = nullptr;
  QLabel* queue_item_ = nullptr;
  QLabel* errors_item_ = nullptr;
  QPushButton* errors_button_ = nullptr;
  QWidget* progress_track_ = nullptr;
  QWidget* progress_fill_ = nullptr;
  QLabel* rate_item_ = nullptr;
  QLabel* threads_item_ = nullptr;
  QLabel* memory_item_ = nullptr;
  QLabel* db_item_ = nullptr;
  QLabel* elapsed_item_ = nullptr;
  QLabel* urls_item_ = nullptr;
  ui::ToastArea* toasts_ = nullptr;
  QWidget* update_footer_ = nullptr;
  QLabel* update_text_ = nullptr;
  QPushButton* restart_button_ = nullptr;
};

}  // namespace quarnel::app
