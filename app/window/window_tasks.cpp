/*
 * Turns the outcome of a prompt, a worker job or a timer into a callback for the root view. The
 * await functions call the continuation directly, in the caller's thread; the job functions pass
 * the work and its reply to run_ui_task. UiTickLoop needs one start(), after which each tick
 * drains the receiver, calls the handler and re-arms the timer itself.
 */
#include "app/window/window_tasks.h"

#include <memory>

#include "app/ui/ui_task.h"

namespace quarnel::app {

void await_folder(const DialogAnswer& answer, QPointer<QObject> root_view,
                  const std::function<void(const std::string&)>& continuation) {
  // An empty choice counts as a cancel.
  if (answer.kind != DialogAnswer::Kind::chosen || answer.paths.empty()) return;
  if (!root_view || !continuation) return;
  continuation(answer.paths.front());
}

void await_save_path(const DialogAnswer& answer, QPointer<QObject> root_view, Format format,
                     const std::function<void(const std::string&)>& continuation) {
  if (answer.kind != DialogAnswer::Kind::chosen || answer.paths.empty()) return;
  if (!root_view || !continuation) return;
  continuation(complete_export_path(answer.paths.front(), format));
}

using ui::run_ui_task;

void run_background_job(std::function<JobResult()> work, JobKind kind, QObject* root_view,
                        std::function<void(JobKind, JobResult)> finished, QThreadPool* executor) {
  run_ui_task<JobResult>(executor, std::move(work), root_view, [kind, finished = std::move(finished)](JobResult r) {
    if (finished) finished(kind, std::move(r));
  });
}

void ask_support_task(std::function<bool()> open_mail, QObject* root_view, std::function<void()> open_dialog,
                      QThreadPool* executor) {
  run_ui_task<bool>(executor, std::move(open_mail), root_view, [open_dialog = std::move(open_dialog)](bool opened) {
    if (!opened && open_dialog) open_dialog();
  });
}

UiTickLoop::UiTickLoop(CrawlEventReceiver receiver, QWidget* window, Handler handler, QObject* root_view)
    : QObject(root_view), receiver_(std::move(receiver)), window_(window), handler_(std::move(handler)) {
  setObjectName(QStringLiteral("ui-tick-loop"));
  // Single-shot, so ticks can't pile up behind a slow handler: one that takes 250 ms puts the next
  // tick about 350 ms after this one began.
  timer_.setSingleShot(true);
  timer_.setInterval(100);
  connect(&timer_, &QTimer::timeout, this, &UiTickLoop::tick_once);
}

void UiTickLoop::start() {
  // A restart numbers the ticks afresh, so the next handler call gets 1 again.
  tick_ = 0;
  timer_.start();
}

bool UiTickLoop::tick_once() {
  // Checked before drain(), so a tick without a window takes no messages from the receiver.
  if (!window_) {
    timer_.stop();
    return false;
  }
  ++tick_;
  std::vector<CrawlEvent> messages = receiver_.drain();
  if (handler_) handler_(std::move(messages), tick_);
  // The handler may have closed the window; the wait starts after it returned.
  if (!window_) return false;
  timer_.start();
  return true;
}

}  // namespace quarnel::app
