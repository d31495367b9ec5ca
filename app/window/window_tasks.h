// The main window's tasks: waiting for a file or folder prompt, running an
// export job off the UI thread, trying the mail program, and the 100 ms
// tick that hands the backend's messages to the root view. No task keeps
// the root view alive: each holds it weakly, and a gone root view or window
// ends the task without a word.
#pragma once

#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/backend/crawl_event_channel.h"
#include "app/exports/export_format.h"

namespace quarnel::app {

// A platform prompt's answer.
struct DialogAnswer {
  enum class Kind { chosen, cancelled, failed, closed };
  Kind kind = Kind::closed;
  std::vector<std::string> paths;
};

// The first chosen folder, to the continuation; anything else ends silently.
void await_folder(const DialogAnswer& answer, QPointer<QObject> root_view,
                  const std::function<void(const std::string&)>& continuation);
// The chosen path completed with the format's extension, to the continuation.
void await_save_path(const DialogAnswer& answer, QPointer<QObject> root_view, Format format,
                     const std::function<void(const std::string&)>& continuation);

enum class JobKind : std::uint8_t { Export, Report, Sitemap };

struct JobResult {
  bool ok = false;
  // The done message, or the error text.
  std::string text;
};

// Runs `work` on the executor; `finished` runs on the UI thread with the
// result while `root_view` lives. A started work always runs to its end.
void run_background_job(std::function<JobResult()> work, JobKind kind, QObject* root_view,
                        std::function<void(JobKind, JobResult)> finished, QThreadPool* executor);

// Runs `open_mail` on the executor; when it answers false, `open_dialog`
// runs on the UI thread while `root_view` lives.
void ask_support_task(std::function<bool()> open_mail, QObject* root_view, std::function<void()> open_dialog,
                      QThreadPool* executor);

// Every 100 ms after the last handler returned: the messages queued on the
// receiver, oldest first, and the tick number from 1. Owned by the root
// view; ends for good at the first tick the window is gone.
class UiTickLoop : public QObject {
 public:
  using Handler = std::function<void(std::vector<CrawlEvent>, std::uint64_t)>;
  UiTickLoop(CrawlEventReceiver receiver, QWidget* window, Handler handler, QObject* root_view);
  void start();
  // One tick: take, hand over, arm the next. False when the loop ended.
  bool tick_once();
  std::uint64_t tick_number() const { return tick_; }
  QTimer* timer() { return &timer_; }

 private:
  CrawlEventReceiver receiver_;
  QPointer<QWidget> window_;
  Handler handler_;
  QTimer timer_;
  std::uint64_t tick_ = 0;
};

}  // namespace quarnel::app
