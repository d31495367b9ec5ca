/*
 * Plays a parsed script against the live window, step by step, on Qt's event loop. One
 * heap-allocated task holds the queue: next() takes the front step, and every step but quit leads
 * back to next(), by a timer or a direct call. A shot goes through settling, a report line and the
 * capture, while the benchmark repeats itself on a short timer. Progress and failures are lines on
 * stderr, and a failed capture does not stop the script. The task deletes itself at quit or once
 * the queue is empty.
 */
#include "app/shot/screenshot_mode.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPainter>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>

#include "app/window/root_view.h"
#include "app/screens/crawl/crawl_staging.h"
#include "app/shot/shot_steps.h"

namespace quarnel::app::shot {
namespace {

void say(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

// Counts the frames the window presents: each flush of a top-level widget
// comes with one update request.
class FrameCounter : public QObject {
 public:
  std::atomic<std::uint64_t> frames{0};
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The base filter returns false, so the window still handles the request. Relaxed order is
    // enough, since the count guards no other data.
    if (event->type() == QEvent::UpdateRequest) frames.fetch_add(1, std::memory_order_relaxed);
    return QObject::eventFilter(watched, event);
  }
};

// The task has no parent and frees itself with deleteLater(). Window and root are held by QPointer
// because either may be destroyed while a timer is pending; each use therefore tests for null
// first.
class ScriptTask : public QObject {
 public:
  ScriptTask(QWidget* window, QuarnelApp* root, std::string folder, std::vector<ScreenshotStep> steps)
      : window_(window), root_(root), folder_(std::move(folder)), steps_(steps.begin(), steps.end()) {}

  // Waits for the root's first painted frame, then runs the steps.
  void start_after_first_frame() {
    // Without a root there is no paint to wait for, so the steps begin on the next pass of the
    // event loop.
    if (root_) root_->installEventFilter(this);
    else QTimer::singleShot(0, this, [this] { next(); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!started_ && watched == root_ && event->type() == QEvent::Paint) {
      started_ = true;
      root_->removeEventFilter(this);
      // A filter sees the event before the widget does. The zero timer puts the first step after
      // this paint instead of inside it.
      QTimer::singleShot(0, this, [this] { next(); });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void later(int ms, void (ScriptTask::*step)()) {
    // With the task as context object, Qt drops the callback if the task is deleted first.
    QTimer::singleShot(ms, this, [this, step] { (this->*step)(); });
  }

  void next() {
    if (steps_.empty()) {
      deleteLater();  // the program stays open as the script left it
      return;
    }
    // Kept in a field because the later stages of shot and fps read the value after next() has
    // returned.
    current_ = std::move(steps_.front());
    steps_.pop_front();
    const std::string& key = current_.key;
    if (key == "wait") {
      // A missing or malformed number waits 500 ms. The cap keeps the cast to int in range:
      // "wait=3000000000" waits 2147483647 ms.
      later(static_cast<int>(std::min<std::uint64_t>(parse_unsigned(current_.value).value_or(500), INT32_MAX)),
            &ScriptTask::next);
    } else if (key == "shot") {
      settle_then_shoot(0);
    } else if (key == "fps") {
      fps_start();
    } else if (key == "quit") {
      if (root_) root_->backend()->shutdown();
      QApplication::quit();
      deleteLater();  // steps after quit never run
    } else {
      if (window_ && root_ && !QCoreApplication::closingDown()) apply_shot_step(key, current_.value, *root_, *window_);
      // A timer instead of a direct call lets events the step has queued be handled before the
      // next step.
      QTimer::singleShot(0, this, [this] { next(); });
    }
  }

  // A picture waits for what the window asked for to be in (the detail's
  // source, the side table's rows), however long a loaded machine takes,
  // then for the frames that show it.
  void settle_then_shoot(int waited_ms) {
    constexpr int kStep = 25;
    constexpr int kMost = 60000;
    // The time is counted in nominal steps, so at most 60000 / 25 = 2400 polls are made. After
    // that the picture is taken even if the root has not settled.
    if (root_ && !root_->settled() && waited_ms < kMost) {
      QTimer::singleShot(kStep, this, [this, waited_ms] { settle_then_shoot(waited_ms + kStep); });
      return;
    }
    later(350, &ScriptTask::shot_report);
  }

  void shot_report() {
    const std::string screen = root_ ? std::string(screen_name(root_->current_screen())) : std::string("Crawl");
    say("[shot " + current_.value + "] screen=" + screen);
    // repaint() paints at once, where update() would only queue a paint.
    if (window_) window_->repaint();
    later(300, &ScriptTask::shot_capture);
  }

  void shot_capture() {
    std::string error;
    QImage image;
    if (!window_) error = "window not found";
    else if (QCoreApplication::closingDown()) error = "app is quitting";
    else {
      window_->repaint();
      image = window_->grab().toImage().convertToFormat(QImage::Format_RGBA8888);
      // Dialogs are windows of their own here; the frame shows them where
      // they stand over the window, as the user sees them.
      QPainter painter(&image);
      for (QDialog* dialog : window_->findChildren<QDialog*>()) {
        if (!dialog->isVisible()) continue;
        // Both positions are on the screen, so their difference is the place in the picture: a
        // dialog at (300, 200) over a window at (100, 50) is drawn at (200, 150).
        painter.drawPixmap(dialog->geometry().topLeft() - window_->geometry().topLeft(), dialog->grab());
      }
      painter.end();
      if (image.isNull()) error = "the window gave no frame";
    }
    if (!error.empty()) {
      say("screenshot failed: " + error);
    } else {
      const std::string path = folder_ + "/" + current_.value + ".png";
      QDir().mkpath(QString::fromStdString(folder_));
      QFile file(QString::fromStdString(path));
      if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        say("save " + path + ": " + file.errorString().toStdString());
      } else if (!image.save(&file, "PNG")) {
        say("save " + path + ": the image could not be written as PNG");
      } else {
        file.close();
        say("saved " + path);
      }
    }
    next();
  }

  void fps_start() {
    fps_seconds_ = parse_unsigned(current_.value).value_or(3);
    fps_start_ = std::chrono::steady_clock::now();
    fps_jumps_ = 0;
    if (!counter_ && window_) {
      counter_ = new FrameCounter(window_);  // stays for the window's life
      window_->installEventFilter(counter_);
    }
    // The counter is installed once and reused by later fps steps, so each run starts by clearing
    // it.
    if (counter_) counter_->frames.store(0);
    fps_loop();
  }

  void fps_loop() {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - fps_start_).count();
    // Elapsed time is cut to whole seconds: at 2.9 s it is 2, so "fps=3" runs for at least three
    // full seconds.
    if (static_cast<std::uint64_t>(elapsed) < fps_seconds_) {
      ++fps_jumps_;
      // The stride shares no factor with 900000, so no row repeats until all have been used. Jump
      // 113 goes to row 894847 and jump 114 wraps to 2766.
      const std::uint64_t row = (fps_jumps_ * 7919) % 900000;
      if (root_) screens::jump_grid_to(*root_, row);
      later(2, &ScriptTask::fps_loop);
      return;
    }
    const std::uint64_t frames = counter_ ? counter_->frames.load() : 0;
    // "fps=0" ends the loop at once with no frames, and 0 / 0 is printed as "NaN".
    const double rate = static_cast<double>(frames) / static_cast<double>(fps_seconds_);
    say("scroll benchmark: " + std::to_string(frames) + " frames in " + std::to_string(fps_seconds_) +
        "s = " + fps_text(rate) + " fps, " + std::to_string(fps_jumps_) + " jumps");
    next();
  }

  QPointer<QWidget> window_;
  QPointer<QuarnelApp> root_;
  std::string folder_;
  std::deque<ScreenshotStep> steps_;
  ScreenshotStep current_;
  bool started_ = false;
  std::uint64_t fps_seconds_ = 0;
  std::chrono::steady_clock::time_point fps_start_;
  std::uint64_t fps_jumps_ = 0;
  QPointer<FrameCounter> counter_;
};

}  // namespace

std::optional<std::string> unicode_env(const char* name) {
  const char* raw = std::getenv(name);
  if (raw == nullptr) return std::nullopt;
  // A lone byte 0xFF decodes to the replacement character, which encodes as three other bytes, so
  // the comparison fails.
  const QByteArray bytes(raw);
  // Valid UTF-8 survives the round trip unchanged.
  if (QString::fromUtf8(bytes).toUtf8() != bytes) return std::nullopt;
  return std::string(raw);
}

void read_screenshot_script(QWidget* window, QuarnelApp* root) {
  const std::optional<std::string> folder = unicode_env("QUARNEL_SCREENSHOT");
  if (!folder) return;
  // An unset or invalid variable gives the default script. One set to an empty string gives no
  // steps, and the program stays open.
  const std::string script = unicode_env("QUARNEL_SCRIPT").value_or(std::string(kDefaultScript));
  auto* task = new ScriptTask(window, root, *folder, parse_script(script));
  task->start_after_first_frame();
}

std::string fps_text(double frames_per_second) {
  if (std::isnan(frames_per_second)) return "NaN";
  if (std::isinf(frames_per_second)) return frames_per_second > 0 ? "inf" : "-inf";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.0f", frames_per_second);
  return buffer;
}

}  // namespace quarnel::app::shot
