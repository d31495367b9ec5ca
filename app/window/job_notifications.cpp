/*
 * Turns a finished job into a title and body, and tells the user about it through the platform
 * notifier when the window is not active. notify_job_finished raises the unseen count and the
 * badge, and activation_changed clears both, so the window has to report its activation changes or
 * the badge stays.
 */
#include "app/window/job_notifications.h"

#include <QPointer>
#include <cstdio>
#include <limits>

#include "app/backend/service/service_error_text.h"
#include "app/ui/number_format.h"
#include "app/ui/ui_text.h"

namespace quarnel::app {

namespace {

std::string text_of(std::string_view key) { return translate(key).str(); }

std::string plural_count(std::string_view key, std::uint64_t count, std::initializer_list<TextArg> more) {
  // Copied because an initializer_list cannot grow; the count joins the caller's arguments under
  // the name n.
  std::vector<TextArg> args(more);
  // The count is shown grouped; the plural form still follows its value.
  args.push_back(arg("n", ui::format_count(count)));
  return translate_plural(key, count, args).str();
}

// Inherits the call operator of every lambda given to it, so std::visit picks one by the job's
// type. A new kind of FinishedJob without a matching lambda fails to compile instead of passing
// unnoticed.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace

JobNoticeText finished_job_text(const FinishedJob& job) {
  namespace f = service::finished;
  return std::visit(
      Overloaded{
          [](const f::Crawl& c) -> JobNoticeText {
            if (!c.ok) return {text_of("app.finished.crawl_failed"), text_of("app.finished.open_app")};
            return {text_of("app.finished.crawl"), plural_count("app.finished.crawl_body", c.crawled, {})};
          },
          [](const f::Download& d) -> JobNoticeText {
            if (!d.ok) return {text_of("app.finished.download_failed"), d.site};
            return {text_of("app.finished.download"),
                    plural_count("app.finished.download_body", d.files, {arg("site", d.site)})};
          },
          [](const f::Schedule& s) -> JobNoticeText {
            if (!s.ok) return {text_of("app.finished.schedule_failed"), s.name};
            // Tested only after `ok`, so a schedule run that failed is told as a failure even when
            // its regression flag is set.
            if (s.regression) {
              return {text_of("app.finished.schedule_regression"),
                      ui::tr_str("app.finished.schedule_regression_body", {arg("name", s.name)})};
            }
            return {text_of("app.finished.schedule"), s.name};
          },
          [](const f::Browser& b) -> JobNoticeText {
            // The structured cause wins over the plain error text, which is used only when no
            // cause is set.
            if (!b.ok) return {text_of("app.finished.chromium_failed"), b.cause ? browser_failure_or_message(*b.cause) : b.error};
            return {text_of("app.finished.chromium"), text_of("app.finished.chromium_body")};
          },
          [](const f::Export& e) -> JobNoticeText {
            return {text_of(e.ok ? "app.finished.export" : "app.finished.export_failed"), e.text};
          },
          [](const f::Compare& c) -> JobNoticeText {
            if (!c.ok) return {text_of("app.finished.compare_failed"), text_of("app.finished.open_app")};
            return {text_of("app.finished.compare"), text_of("app.finished.compare_body")};
          },
      },
      job);
}

std::string next_notification_id() {
  // Atomic, so callers on different threads still get different numbers; the first id is
  // quarnel.finished.1.
  static std::atomic<std::uint64_t> counter{1};
  return "quarnel.finished." + std::to_string(counter.fetch_add(1));
}

void JobNotifications::notify_job_finished(FinishedJob job, QWidget* window, bool window_active) {
  if (window_active) return;
  // Stops at the largest 32-bit value, where one more step would wrap to 0 and show an empty
  // count.
  if (unseen_ < std::numeric_limits<std::uint32_t>::max()) ++unseen_;
  set_taskbar_badge(window, true, unseen_);
  notifier_.request_attention(window);
  const JobNoticeText text = finished_job_text(job);
  notifier_.show_notification(next_notification_id(), text.title, text.body);
}

void JobNotifications::raise_on_click(QWidget* window) {
  QPointer<QWidget> target(window);
  // The handler can run long after this call, so it holds a QPointer, which turns null when the
  // window is destroyed.
  notifier_.set_click_handler([target] {
    if (!target) return;
    // show() and raise() do not undo minimising, so that state is left first.
    if (target->isMinimized()) target->showNormal();
    target->show();
    target->raise();
    target->activateWindow();
  });
}

void JobNotifications::activation_changed(QWidget* window, bool active) {
  // Losing activation, or gaining it with nothing counted, leaves the badge alone.
  if (!active || unseen_ == 0) return;
  unseen_ = 0;
  set_taskbar_badge(window, false, 0);
}

void JobNotifications::set_taskbar_badge(QWidget* window, bool show, std::uint32_t count) {
  // A desktop that refuses the badge costs only a line on stderr; the caller goes on to the
  // attention request and the notification.
  if (const auto error = notifier_.set_badge(window, show, count)) {
    std::fprintf(stderr, "quarnel: taskbar badge: %s\n", error->c_str());
  }
}

}  // namespace quarnel::app
