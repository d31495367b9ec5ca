// Opening the one main window: the backend handle, the language with the
// saved choice, the updater, the theme, the key bindings and the quit paths,
// then the window with the root view inside it, and the screenshot mode.
#pragma once

#include <QRect>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "app/exports/export_destination.h"
#include "app/window/actions.h"
#include "app/backend/backend.h"
#include "app/shot/screenshot_script.h"

namespace quarnel::app {

class QuarnelApp;
class ExportJobs;
class ExportFormatMemory;

// What the window's size and state depend on.
struct WindowEnvironment {
  bool screenshot = false;      // QUARNEL_SCREENSHOT set
  bool shot_maximized = false;  // QUARNEL_SHOT_MAXIMIZED set
  std::optional<std::string> shot_size;  // QUARNEL_SHOT_SIZE, when valid UTF-8
};
WindowEnvironment read_window_environment();

struct WindowBounds {
  bool maximized = true;
  QRectF geometry;  // the size, or the restore bounds of a maximised window
};
inline constexpr QSizeF kMinimumWindowSize{1000, 640};

// The bounds rules: a fixed centred size in screenshot mode, else maximised
// with restore bounds of 0.8 of the primary display (1480 x 920 without one).
WindowBounds window_bounds(const WindowEnvironment& environment, std::optional<QRectF> primary_display);

// The main window: a frame around the root view that routes every action.
class MainWindow : public QWidget {
  Q_OBJECT
 public:
  MainWindow(BackendHandle backend, std::string startup_service_error);
  ~MainWindow() override;
  QuarnelApp* root() const { return root_; }
  // The root's listener, else the application-level one (Quit only).
  void dispatch(Action action);
  // The screenshot script's exports, without their prompts: what the crawl
  // screen shows to a file (the broken-links view's rows while it shows,
  // else the URL grid's filter, search and sort), or every tab into a
  // folder in the format last chosen.
  void export_current_view_to(const std::string& path);
  void export_all_tabs_to(const std::string& folder);

 protected:
  // Closing the window is a way out like the menu's Quit: while a crawl is
  // running, paused or analysing it asks the same question first.
  void closeEvent(QCloseEvent* event) override;

 private:
  void install_key_bindings();
  // An export, report or sitemap action: the format question where one is
  // asked, then the save or folder prompt, then the job.
  void start_export_flow(Action action);
  // The window's own end: closes without asking and quits the toolkit.
  void leave();
  QuarnelApp* root_ = nullptr;
  BackendHandle backend_;
  // Set once the user's quit is settled (confirmed, or nothing to confirm):
  // the toolkit then closes the window without asking again, whatever state
  // the stopped crawl reads as.
  bool leaving_ = false;
  ExportFormatMemory* export_format_ = nullptr;
  // Where the next save or folder prompt starts.
  LastFolder last_folder_;
  std::unique_ptr<ExportJobs> export_jobs_;
};

// The launch callback: runs once on the UI thread before the event loop.
// Returns the window (owned by the application until it quits).
MainWindow* open_main_window(BackendHandle backend, const std::string& startup_service_error);

}  // namespace quarnel::app
