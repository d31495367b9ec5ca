// Telling the user that a long job ended while they worked elsewhere: a
// system notification, a count badge and one flash of the window. Nothing
// happens while the window is active; the count is cleared when it is
// active again.
#pragma once

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <string>

#include "app/platform/system_notifier.h"
#include "service/status/desktop_records.h"

namespace quarnel::app {

using service::FinishedJob;

struct JobNoticeText {
  std::string title;
  std::string body;
  friend bool operator==(const JobNoticeText&, const JobNoticeText&) = default;
};
JobNoticeText finished_job_text(const FinishedJob& job);

class JobNotifications {
 public:
  explicit JobNotifications(platform::SystemNotifier& notifier = platform::desktop_notifier())
      : notifier_(notifier) {}

  // `window_active`: whether the main window is the active window now.
  void notify_job_finished(FinishedJob job, QWidget* window, bool window_active);
  // Each change of the window's activation.
  void activation_changed(QWidget* window, bool active);
  std::uint32_t unseen() const { return unseen_; }
  // A click on one of the notifications brings the window to the front.
  void raise_on_click(QWidget* window);

 private:
  void set_taskbar_badge(QWidget* window, bool show, std::uint32_t count);

  platform::SystemNotifier& notifier_;
  std::uint32_t unseen_ = 0;
};

// The next "quarnel.finished.N"; N counts from 1 for the whole process.
std::string next_notification_id();

}  // namespace quarnel::app
