/*
 * Builds the top-level window around the root view and supplies what that view asks for through
 * hooks: modal dialogs, export flows and quitting. Key strokes become actions that dispatch()
 * offers to the root view first, with only Quit handled here if the view declines it. Exports go
 * from a format dialog to a path or folder prompt and then to a job in ExportJobs, which reports
 * back through toasts and notifications. open_main_window does the start-up in order: backend
 * handle, language, updater, theme, then the window itself.
 */
#include "app/window/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>

#include "app/dialogs/about_dialog.h"
#include "app/dialogs/confirmation_dialogs.h"
#include "app/exports/export_destination.h"
#include "app/dialogs/export_format_dialog.h"
#include "app/i18n/apply_locale.h"
#include "app/dialogs/licence_notices.h"
#include "app/ui/ui_text.h"
#include "app/screens/crawl/crawl_screen.h"
#include "app/dialogs/shortcuts_dialog.h"
#include "app/dialogs/support_dialog.h"
#include "app/i18n/language_choice.h"
#include "app/i18n/translate.h"
#include "app/window/quit_on_last_window.h"
#include "app/window/root_view.h"
#include "app/updates/app_updater.h"
#include "app/shot/screenshot_mode.h"
#include "app/window/theme.h"
#include "app/ui/background_executor.h"
#include "export/output_file.h"

namespace quarnel::app {
namespace {

// What the grid shows now: its filter, search, sort and shown columns, in the
// grid's order; the view export writes exactly these.
UrlQuery grid_view_query(const screens::CrawlScreen& screen) {
  const GridQuery grid = screen.pages_table()->query();
  return UrlQuery{grid.filter, grid.search, grid.sort, screen.pages_table()->columns()};
}

QString tr_q(std::string_view key, TextArgs args = {}) {
  return QString::fromStdString(translate(key, std::nullopt, args).str());
}

// Dialogs are modal over the window and end with it.
void show_dialog(QDialog* dialog) {
  // open() returns at once, so the dialog must live on the heap and delete itself, and whatever
  // follows the user's answer has to sit in a callback, not after this call.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

}  // namespace

WindowEnvironment read_window_environment() {
  WindowEnvironment environment;
  // Only the presence of the variable counts: QUARNEL_SCREENSHOT=0 turns screenshot mode on as
  // well.
  environment.screenshot = std::getenv("QUARNEL_SCREENSHOT") != nullptr;
  environment.shot_maximized = std::getenv("QUARNEL_SHOT_MAXIMIZED") != nullptr;
  environment.shot_size = shot::unicode_env("QUARNEL_SHOT_SIZE");
  return environment;
}

WindowBounds window_bounds(const WindowEnvironment& environment, std::optional<QRectF> display) {
  // A screenshot keeps its exact size even on a smaller display (an
  // offscreen display is 800 x 600); a normal window fits its display.
  auto centred = [&](QSizeF size, bool fit) {
    // With no display to centre on, the size is kept uncut at the origin.
    if (!display) return QRectF(QPointF(0, 0), size);
    if (fit) size = size.boundedTo(display->size());
    const QPointF origin = display->topLeft() + QPointF((display->width() - size.width()) / 2,
                                                        (display->height() - size.height()) / 2);
    return QRectF(origin, size);
  };
  // A shot of 1200 x 800 on an 800 x 600 display is centred at (-200, -100) and stays uncut, since
  // `fit` is false. A maximized shot takes the normal path below.
  if (environment.screenshot && !environment.shot_maximized) {
    const shot::WindowSize size = shot::parse_shot_size(environment.shot_size);
    return {false, centred(QSizeF(size.width, size.height), false)};
  }
  // The geometry the window returns to when it is un-maximized: 80 percent of the display, so 1920
  // x 1080 gives 1536 x 864 at (192, 108).
  const QSizeF restore = display ? QSizeF(display->width() * 0.8, display->height() * 0.8)
                                 : QSizeF(shot::kShotSize.width, shot::kShotSize.height);
  return {true, centred(restore, true)};
}

// The member takes its copy of the handle first, because the parameter is moved into the root view
// further down. Code in this body must use backend_ after that move.
MainWindow::MainWindow(BackendHandle backend, std::string startup_service_error) : backend_(backend) {
  setObjectName("main-window");
  // Styled before its widgets exist, so each is polished once, not again
  // when the window's style sheet arrives.
  style_window(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  root_ = new QuarnelApp(std::move(backend), this, std::move(startup_service_error));
  layout->addWidget(root_);
  export_format_ = new ExportFormatMemory(this);
  // Created after root_, which it is given and which its callbacks use for toasts.
  export_jobs_ = std::make_unique<ExportJobs>(
      export_calls(backend_), root_,
      [this](ui::ToastKind kind, const QString& text) { root_->push_toast(kind, text.toStdString()); },
      [this](const std::string& text, bool ok) {
        // Activation is read when the job ends, not when it starts, so a user who has come back to
        // the window by then gets no notification.
        root_->job_notifications().notify_job_finished(service::finished::Export{text, ok}, this, isActiveWindow());
      },
      ui::background_executor(), [this](const QString& text) { root_->dismiss_toast(text.toStdString()); });
  RootHooks hooks;
  hooks.open_quit_dialog = [this](std::function<void()> confirmed) {
    // The running exports are counted when the dialog opens; the dialog does not follow later
    // changes.
    show_dialog(render_quit_confirmation(backend_, export_jobs_->running() > 0, std::move(confirmed), ui_palette(), this));
  };
  hooks.exports_running = [this] { return export_jobs_->running() > 0; };
  hooks.open_new_crawl_dialog = [this](std::function<void()> confirmed) {
    show_dialog(render_new_crawl_confirmation(QPointer<QObject>(root_), std::move(confirmed), ui_palette(), this));
  };
  hooks.open_replace_crawl_dialog = [this](ReplaceCrawl what, std::function<void()> confirmed,
                                            std::function<void()> cancelled) {
    auto* dialog = render_replace_crawl_confirmation(what, std::move(confirmed), ui_palette(), this);
    // Cancel, Escape and the window's close button all keep the crawl.
    if (cancelled) connect(dialog, &QDialog::rejected, dialog, std::move(cancelled));
    show_dialog(dialog);
  };
  hooks.open_about_dialog = [this](const std::string& kind) {
    auto open_licences = [this] {
      if (const std::optional<std::string> error = open_licence_notices()) {
        root_->push_toast(ui::ToastKind::Error, ui::tr_str("settings.licenses.failed", {arg("err", *error)}));
      }
    };
    show_dialog(render_about_dialog(kind, open_licences, ui_palette(), this));
  };
  hooks.open_support_dialog = [this] {
    show_dialog(render_support_dialog(
        [this](const QString& text) { root_->push_toast(ui::ToastKind::Success, text.toStdString()); }, ui_palette(),
        this));
  };
  hooks.open_shortcuts_dialog = [this](std::string_view modifier) {
    show_dialog(render_shortcuts_dialog(std::string(modifier), ui_palette(), this));
  };
  hooks.start_export_flow = [this](Action action) { start_export_flow(action); };
  hooks.quit_application = [this] { leave(); };
  root_->set_hooks(std::move(hooks));
  install_key_bindings();
}

MainWindow::~MainWindow() = default;

// Picks one flow per action: the fixed cases first, then the filter, bulk and report tables by the
// action's type name. Sitemaps skip the format question, since their job takes only a kind and a
// folder. Each flow goes on in callbacks after this function has returned, so cancelling a dialog
// simply ends it. An action that matches nothing does nothing.
void MainWindow::start_export_flow(Action action) {
  const QPointer<QObject> root(root_);
  // The continuations below capture this reference; it stays valid after the return because it
  // names the object the window owns, not a local.
  ExportJobs& jobs = *export_jobs_;
  const std::string_view name = action_type_name(action);
  auto ask_format = [this](ExportContinuation then) {
    show_dialog(new ExportFormatDialog(export_format_, std::move(then), ui_palette(), this));
  };
  // All prompts share last_folder_ through its address, so file and folder choices work on one
  // remembered place.
  auto ask_path = [this, root](std::string_view stem, Format format, std::function<void(const std::string&)> then) {
    prompt_save_path(this, root, stem, format, std::move(then), &last_folder_);
  };

  if (action == Action::SitemapXml || action == Action::SitemapImage) {
    const auto kind = action == Action::SitemapXml ? core::SitemapKind::xml : core::SitemapKind::image;
    prompt_folder(
        this, root, [&jobs, kind](const std::string& folder) { jobs.start_sitemap_job(kind, folder); },
        &last_folder_);
    return;
  }
  if (action == Action::ExportAllTabs) {
    ask_format([this, root, &jobs](Format format) {
      prompt_folder(
          this, root, [&jobs, format](const std::string& folder) { jobs.start_all_tabs_export_job(format, folder); },
          &last_folder_);
    });
    return;
  }
  if (action == Action::ExportView) {
    ask_format([this, root, &jobs](Format format) {
      // What the crawl screen shows now: its side view, or the grid's
      // filter, search and sort.
      const screens::CrawlScreen& screen = *root_->crawl_screen();
      // The view is read inside the format continuation, so the export takes the filter, search
      // and sort as they stand once the format is chosen.
      CurrentView view;
      view.imported_data = screen.show_imported;
      view.link_opportunities = screen.show_opportunities;
      view.broken_links = screens::read_broken_table(screen);
      view.grid = grid_view_query(screen);
      export_current_view(
          view,
          [this, root, format](std::string_view stem, std::function<void(const std::string&)> then) {
            prompt_save_path(this, root, stem, format, std::move(then), &last_folder_);
          },
          jobs, [this](ui::ToastKind kind, const QString& text) { root_->push_toast(kind, text.toStdString()); });
    });
    return;
  }
  if (action == Action::BulkBrokenLinks) {
    // ask_path is a local of this function, so the continuation needs its own copy; a reference
    // would dangle once the dialog has been opened.
    ask_format([ask_path, &jobs](Format format) {
      ask_path("broken-links", format,
               [&jobs](const std::string& path) { jobs.start_broken_links_export_job(store::BrokenLinkQuery{}, path); });
    });
    return;
  }
  // Filter exports share one flow and differ only in filter id and file stem, so a further entry
  // in the table needs no new branch here. The query sets just the filter: search text, sort and
  // column list stay empty, unlike the view export.
  for (const FilterExport& filter : filter_exports()) {
    if (filter.action != name) continue;
    const std::string id(filter.filter_id);
    ask_format([ask_path, &jobs, id](Format format) {
      ask_path(filter_export_stem(id), format,
               [&jobs, id](const std::string& path) { jobs.start_tab_export_job(UrlQuery{id, "", std::nullopt, {}}, path); });
    });
    return;
  }
  // For these the table supplies both the data set's id and the suggested file stem.
  if (const BulkDataSet* set = find_bulk_data_set(name)) {
    const core::BulkExport which{set->id, ""};
    const std::string stem(set->stem);
    ask_format([ask_path, &jobs, which, stem](Format format) {
      ask_path(stem, format, [&jobs, which](const std::string& path) { jobs.start_bulk_export_job(which, path); });
    });
    return;
  }
  // One action can stand for several reports, which is why this asks for a folder and hands the
  // whole list to a single job. An empty list means the action is not a report either.
  if (const std::vector<core::ReportId> ids = report_list(name); !ids.empty()) {
    std::vector<core::Report> reports;
    for (core::ReportId id : ids) reports.push_back(core::Report{id, ""});
    ask_format([this, root, &jobs, reports](Format format) {
      prompt_folder(
          this, root,
          [&jobs, reports, format](const std::string& folder) { jobs.start_report_job(reports, format, folder); },
          &last_folder_);
    });
  }
}

void MainWindow::install_key_bindings() {
  for (const KeyBinding& binding : default_key_bindings()) {
    const std::optional<std::string> sequence = qt_key_sequence_text(binding.stroke);
    // A stroke Qt has no text for is skipped, which leaves its action reachable by other means but
    // not by key.
    if (!sequence) continue;
    auto* action = new QAction(this);
    action->setShortcut(QKeySequence(QString::fromStdString(*sequence)));
    // Global to the window: no binding names a key context.
    action->setShortcutContext(Qt::WindowShortcut);
    // The handler runs long after this loop, so it keeps the action by value instead of the loop's
    // reference.
    const Action which = binding.action;
    connect(action, &QAction::triggered, this, [this, which] { dispatch(which); });
    // Being the window's child is not enough: a shortcut fires only once its action has been added
    // to a widget.
    addAction(action);
  }
}

void MainWindow::leave() {
  // Set before quit(), which can close the open windows first: closeEvent would otherwise ask
  // again and ignore the event, and that would stop the quit.
  leaving_ = true;
  // The program ends without waiting for its export threads: what they were
  // still writing would stay behind as hidden temporary files.
  exporting::discard_unfinished_outputs();
  QApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // leaving_ comes first so that a quit already under way is never questioned. Otherwise the
  // crawl's state, running exports, a running download and the user's setting decide together.
  if (!leaving_ && root_ &&
      quit_needs_confirmation(root_->crawl_state(), root_->crawl_stopped(), export_jobs_->running() > 0,
                              download_running(*backend_), backend_->settings().confirm_on_quit)) {
    // The question's Quit shuts the backend down and quits; Cancel keeps the window.
    event->ignore();
    dispatch(Action::Quit);
    return;
  }
  QWidget::closeEvent(event);
}

void MainWindow::export_current_view_to(const std::string& path) {
  const screens::CrawlScreen& screen = *root_->crawl_screen();
  // The broken-links view exports its own rows; every other view, the
  // imported data and link opportunities included, the grid's query.
  if (std::optional<store::BrokenLinkQuery> broken = screens::read_broken_table(screen)) {
    export_jobs_->start_broken_links_export_job(std::move(*broken), path);
    return;
  }
  export_jobs_->start_tab_export_job(grid_view_query(screen), path);
}

// Asks nothing: it uses the format held in export_format_, the same memory the format dialog is
// given.
void MainWindow::export_all_tabs_to(const std::string& folder) {
  export_jobs_->start_all_tabs_export_job(export_format_->format, folder);
}

void MainWindow::dispatch(Action action) {
  // The root view has the first say, and true means it has dealt with the action. During
  // construction root_ can still be null, hence the test.
  if (root_ && root_->dispatch(action)) return;
  if (action == Action::Quit) {
    // The backend is shut down before the event loop is told to end. Any other action the root
    // view declines is dropped.
    backend_->shutdown();
    leave();
  }
}

MainWindow* open_main_window(BackendHandle backend, const std::string& startup_service_error) {
  // Published before anything else here, so later steps can already find the backend through the
  // shared handle.
  set_backend_handle(backend);
  // One snapshot serves both the language and the theme below; settings changed later do not reach
  // this start-up.
  const DesktopSettings settings = backend->settings();
  (void)apply_locale(read_language_override(settings.language));
  // The demo backend's data folder is a picture of one, so it never updates.
  updater::StartedUpdater started{nullptr, updater::UpdaterAbsence::not_installed};
  if (backend->backend_kind() != "mock") started = start_app_updater(backend->data_dir());
  // Tested before the updater is moved into its handle below, because a moved-from pointer would
  // look like a missing updater.
  if (!started.updater) {
    std::fprintf(stderr, "quarnel: auto-update is off (%s)\n", updater_absence_text(started.absence).c_str());
  }
  // Set even without an updater, so the reason for its absence is available along with the empty
  // handle.
  set_updater_handle(wrap_updater(std::move(started.updater)), started.absence);
  QGuiApplication::setApplicationName("quarnel");
  QGuiApplication::setApplicationDisplayName("Quarnel");
  // On Linux desktops this ties the window to its desktop entry, so it has to match that entry's
  // name without the .desktop suffix.
  QGuiApplication::setDesktopFileName("app.quarnel.Quarnel");

  quit_on_last_window_closed(backend);

  const WindowEnvironment environment = read_window_environment();
  QScreen* screen = QGuiApplication::primaryScreen();
  const WindowBounds bounds =
      window_bounds(environment, screen ? std::optional<QRectF>(screen->geometry()) : std::nullopt);

  // Applied before the window is built, since the constructor styles itself ahead of creating its
  // widgets.
  apply_theme(settings.theme, settings.custom_theme_path);
  auto* window = new MainWindow(backend, startup_service_error);
  // The window deletes itself when it closes, so the returned pointer is not the caller's to
  // delete and must not be used after that.
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setMinimumSize(kMinimumWindowSize.toSize());
  // Given before showMaximized() so that Qt has a normal geometry to restore. The minimum size set
  // above still holds, so on a small display the window can end up larger than the computed
  // bounds.
  window->setGeometry(bounds.geometry.toRect());
  window->setWindowTitle(tr_q("app.window.title"));
  if (bounds.maximized) window->showMaximized();
  else window->show();
  window->activateWindow();
  window->raise();
  // Comes last, when the window has its size, title and theme and has been shown.
  shot::read_screenshot_script(window, window->root());
  return window;
}

}  // namespace quarnel::app
