/*
 * Carries out one staging step on the running program: a chain of key comparisons picks the
 * branch, which calls the root view, a screen or the backend, or sends synthetic input to the
 * widgets. Keys not matched here are offered to the crawl panels' steps and then to the crawl
 * screen's; a key that none takes is reported on stderr. Backend errors that are reported go to
 * stderr as well, and the function returns nothing, so a script goes on after a step that failed.
 * Several steps do nothing, without a message, when their screen or their numbers do not fit.
 */
#include "app/shot/shot_steps.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <array>
#include <cstdio>
#include <string_view>

#include "app/window/actions.h"
#include "app/window/main_window.h"
#include "app/window/root_view.h"
#include "app/screens/ai_pages/ai_pages_screen.h"
#include "app/screens/compare/compare_screen.h"
#include "app/screens/plugins/plugins_screen.h"
#include "app/screens/crawl/crawl_staging.h"
#include "app/screens/crawl/panels_staging.h"
#include "app/screens/visualise/visualise_screen.h"
#include "app/screens/download/download_screen.h"
#include "app/screens/settings/mcp_panel.h"
#include "app/screens/settings/settings_screen.h"
#include "app/shot/screenshot_script.h"
#include "app/window/theme.h"
#include "app/updates/app_updater.h"

namespace quarnel::app::shot {
namespace {

void say(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

// Any word not in the table, an empty one included, means the crawl screen, which is why "crawl"
// needs no entry.
Screen screen_of_word(std::string_view word) {
  constexpr std::array<std::pair<std::string_view, Screen>, 10> kWords = {{
      {"list", Screen::List}, {"serp", Screen::Serp}, {"compare", Screen::Compare}, {"visualise", Screen::Visualise},
      {"download", Screen::Download}, {"ai_pages", Screen::AiPages}, {"history", Screen::History},
      {"scheduler", Screen::Scheduler}, {"plugins", Screen::Plugins}, {"settings", Screen::Settings},
  }};
  for (const auto& [w, screen] : kWords) {
    if (w == word) return screen;
  }
  return Screen::Crawl;
}

// Synthetic input goes to the widget under the point, as the platform's would.
void send_mouse(QWidget& window, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QWidget* target = window.childAt(at.toPoint());
  // childAt() gives null where no child covers the point, and then the window itself receives the
  // event.
  if (target == nullptr) target = &window;
  // The event needs the point in the target's own coordinates: a click at (210, 95) on a child
  // whose corner is at (200, 80) arrives as (10, 15).
  const QPointF local = target->mapFrom(&window, at);
  // A press focuses what takes focus by clicking, as a real click does.
  if (type == QEvent::MouseButtonPress) {
    // Climbs from the target to the nearest ancestor that takes focus by clicking. If there is
    // none, the focus stays where it was.
    QWidget* focus = target;
    while (focus != nullptr && (focus->focusPolicy() & Qt::ClickFocus) == 0) focus = focus->parentWidget();
    if (focus != nullptr) focus->setFocus(Qt::MouseFocusReason);
  }
  // `button` is the one that caused the event and `buttons` those held after it, so a release
  // passes the left button and then none.
  QMouseEvent event(type, local, window.mapToGlobal(at), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

void send_key(QWidget& window, int key, const QString& text) {
  // Keys go to the focused widget, so a script usually clicks a field before it types. Just the
  // press is sent, with no release.
  QWidget* target = QApplication::focusWidget();
  if (target == nullptr) target = &window;
  QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &event);
}

// "idle", "checking", "downloading", "ready", "failed:<code>" stage an
// updater showing that state; "none" and "nofeed" leave none.
void stage_update_state(const std::string& value) {
  const auto [name, argument] = split_sub_step(value);
  if (name == "none" || name == "nofeed") {
    // The handle is null here, so the second argument tells why there is no updater.
    set_updater_handle(nullptr, name == "nofeed" ? updater::UpdaterAbsence::feed_not_configured
                                                 : updater::UpdaterAbsence::not_installed);
    return;
  }
  // "idle" and names not listed below keep the state that a new UpdateStatus starts with.
  UpdateStatus status;
  status.auto_check = true;
  // A fixed time: the pictures do not depend on the day they are taken.
  status.last_check = std::chrono::sys_seconds(std::chrono::seconds(1794643500));
  if (name == "checking") status.state = UpdateState::Checking;
  else if (name == "downloading") status.state = UpdateState::Downloading;
  else if (name == "failed") {
    status.state = UpdateState::Failed;
    // "failed:timeout" stages the reason "timeout"; a plain "failed" stages "network".
    status.failure_reason = argument.value_or("network");
  } else if (name == "ready") {
    status.state = UpdateState::Ready;
    status.version = "1.1.0";
    status.notes = "Faster crawls of large sites.\nThe AI pages screen compares two test runs.\n\n"
                   "Exports keep the column order.\nFixes a hang when a proxy refuses the connection.\n"
                   "Settings show the update feed.";
  }
  // The reverse of the branch above: an updater is given, so there is no reason for its absence.
  set_updater_handle(staged_updater(status, "https://updates.quarnel.example/latest.json"), std::nullopt);
}

}  // namespace

// The root's backend is dereferenced at once, so it must exist whatever the key. Keys compared
// here win over keys of the same name in the panels' and crawl screen's steps, which are asked
// last.
void apply_shot_step(const std::string& key, const std::string& value, QuarnelApp& root, QWidget& window) {
  Backend& backend = *root.backend();
  if (key == "screen") {
    root.switch_screen(screen_of_word(value));
  } else if (key == "sidebar") {
    root.dispatch(Action::ToggleSidebar);
  } else if (key == "dialog") {
    // Values other than "export" and "shortcuts" open the About dialog.
    if (value == "export") root.dispatch(Action::ExportView);
    else root.dispatch(value == "shortcuts" ? Action::ShowShortcuts : Action::ShowAbout);
  } else if (key == "config") {
    // The page is added to the first section's action, so the section actions must stay
    // consecutive and in order. "config=3" gives ConfigSection0 + 3, while "config=99" is capped
    // at 11 and a missing number gives 0.
    const auto page = std::min<std::uint64_t>(parse_unsigned(value).value_or(0), 11);
    root.dispatch(static_cast<Action>(static_cast<std::uint64_t>(Action::ConfigSection0) + page));
  } else if (key == "ssec") {
    root.settings_screen()->select_section_by_name(value);
  } else if (key == "mcpclient") {
    root.settings_screen()->set_selected_mcp_client(screens::parse_client_index(value));
  } else if (key == "bgservice") {
    root.settings_screen()->change_background_service(value == "install");
  } else if (key == "dl") {
    root.download_screen()->run_shot_command(value);
  } else if (key == "closedialog") {
    // With no modal dialog open the step does nothing.
    if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
  } else if (key == "toast") {
    if (value == "err") {
      root.push_toast(ui::ToastKind::Error, "Could not save the file: the folder is read-only.");
    } else if (value == "long") {
      root.push_toast(ui::ToastKind::Success,
                      "Exported 4,812 rows to quarnel-internal-all.xlsx in the folder you picked; the file is ready "
                      "to open in your spreadsheet app.");
    } else {
      root.push_toast(ui::ToastKind::Success, "Exported 4,812 rows.");
    }
  } else if (key == "theme") {
    // The settings are read afresh and changed in a copy, so the save receives both the new values
    // and those they were based on.
    const DesktopSettings as_read = backend.settings();
    DesktopSettings settings = as_read;
    settings.theme = value == "light" ? ThemeMode::Light : ThemeMode::Dark;
    (void)backend.save_settings(settings, as_read);
    // Applied whatever the save returned, so the picture shows the theme even if it could not be
    // stored.
    apply_theme(settings.theme, std::nullopt);
  } else if (key == "cli") {
    const DesktopSettings as_read = backend.settings();
    DesktopSettings settings = as_read;
    settings.cli_enabled = value == "on";
    (void)backend.save_settings(settings, as_read);
    root.settings_screen()->reload();
  } else if (key == "mcp") {
    const DesktopSettings as_read = backend.settings();
    DesktopSettings settings = as_read;
    settings.mcp_enabled = true;
    // The server starts even when the switch could not be stored.
    (void)backend.save_settings(settings, as_read);
    (void)backend.start_mcp_server();
  } else if (key == "chromium") {
    backend.install_chromium();
  } else if (key == "open") {
    // Counts from 0 in the order list_crawls() returns; a missing or malformed number means the
    // first crawl.
    const std::uint64_t n = parse_unsigned(value).value_or(0);
    const std::vector<StoredCrawlRow> crawls = backend.list_crawls();
    if (n < crawls.size()) {
      if (auto opened = backend.open_crawl(crawls[n].path_text); !opened) say("open: " + opened.error());
      // The switch follows even when opening failed, so the script's next steps find the crawl
      // screen in both cases.
      root.switch_screen(Screen::Crawl);
    } else {
      // Reached with an empty list too: "open=0" then prints "open: no crawl #0 (0 saved)".
      say("open: no crawl #" + std::to_string(n) + " (" + std::to_string(crawls.size()) + " saved)");
    }
  } else if (key == "srun") {
    if (auto error = backend.run_schedule_now(value)) say("srun: " + *error);
  } else if (key == "scheduler") {
    NewSchedule schedule;
    schedule.name = "Nightly fixture crawl";
    schedule.url = value;
    schedule.cadence = cadence::Daily{"03:30"};
    if (auto error = backend.add_schedule(schedule)) say("scheduler: " + *error);
  } else if (key == "mirror") {
    MirrorOptions options;
    options.urls = {value};
    options.directory_prefix = std::filesystem::path(QDir::tempPath().toStdString()) / "quarnel-shot-mirror";
    options.max_redirects = 5;
    if (auto started = backend.start_mirror(options); !started) say("mirror: " + started.error());
  } else if (key == "updates") {
    stage_update_state(value);
    root.render();
  } else if (key == "ai") {
    if (auto* screen = root.ai_pages_screen()) screen->apply_staging_command(value);
  } else if (key == "fit") {
    // Only "ai" fits the AI pages table. Other values are passed on as the panels' "fitcols" step.
    if (value != "ai") screens::apply_panels_step("fitcols", "", root);
    else if (auto* screen = root.ai_pages_screen()) screen->fit_columns();
  } else if (key == "exportview" || key == "exportall") {
    // The caller passes a plain QWidget, and the exports belong to MainWindow; with another kind
    // of window the step is skipped.
    if (auto* main = dynamic_cast<MainWindow*>(&window)) {
      key == "exportview" ? main->export_current_view_to(value) : main->export_all_tabs_to(value);
    }
  } else if (key == "vmode") {
    if (auto* visualise = dynamic_cast<screens::VisualiseScreen*>(root.screen_view(Screen::Visualise))) {
      visualise->set_mode_direct(value == "dirs" ? screens::GraphMode::Directories : screens::GraphMode::Links);
      visualise->update();
    }
  } else if (key == "ptab") {
    // A plug-in's result tab, as its card's button opens it.
    if (auto* plugins = dynamic_cast<screens::PluginsScreen*>(root.screen_view(Screen::Plugins))) {
      plugins->open_plugin_tab(value);
    }
  } else if (key == "compare") {
    const auto pair = parse_index_pair(value);
    auto* compare = dynamic_cast<screens::CompareScreen*>(root.screen_view(Screen::Compare));
    if (compare == nullptr || !pair) return;
    // Both indexes are checked before either is set, so a bad pair changes nothing: with three
    // crawls "0,2" starts a comparison and "0,3" does not.
    if (pair->first < compare->crawls().size() && pair->second < compare->crawls().size()) {
      compare->set_baseline(pair->first);
      compare->set_current(pair->second);
      compare->start_compare();
    }
  } else if (key == "move" || key == "click" || key == "wheel") {
    const std::vector<double> n = parse_number_list(value);
    // A wheel step takes x, y and the two deltas, the others just x and y. Unreadable pieces are
    // gone before the count, so "10,abc,20" still passes as the point (10, 20).
    const std::size_t needed = key == "wheel" ? 4 : 2;
    if (n.size() != needed) return;
    const QPointF at(n[0], n[1]);
    // The move comes first, as with a real pointer, so a widget that tracks the mouse learns the
    // position before the press or the scroll.
    send_mouse(window, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    if (key == "click") {
      send_mouse(window, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
      send_mouse(window, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    } else if (key == "wheel") {
      QWidget* target = window.childAt(at.toPoint());
      if (target == nullptr) target = &window;
      // The last two numbers are pixel deltas, horizontal then vertical, cut to whole pixels: 2.9
      // becomes 2.
      QWheelEvent event(target->mapFrom(&window, at), window.mapToGlobal(at), QPoint(static_cast<int>(n[2]), static_cast<int>(n[3])),
                        QPoint(), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(target, &event);
    }
  } else if (key == "key") {
    const QKeySequence sequence(QString::fromStdString(value));
    // Takes the first key of the sequence and sends it without modifiers or text. An empty
    // sequence sends key 0.
    send_key(window, sequence.isEmpty() ? 0 : sequence[0].key(), QString());
  } else if (key == "type") {
    // One press for each UTF-16 unit, with the character as its text. The focus is looked up again
    // each time, so typing follows a widget that moves the focus on.
    for (const QChar c : QString::fromStdString(value)) send_key(window, c.unicode(), QString(c));
  } else if (screens::apply_panels_step(key, value, root)) {
    // a step of the crawl panels, side tables and import dialogs
  } else if (screens::apply_crawl_step(key, value, root)) {
    // a crawl-screen step
  } else {
    // Includes the steps of screens that are not built yet.
    say("unknown script step " + key);
  }
}

}  // namespace quarnel::app::shot
