// What the window asks of the desktop outside itself when a long job ends:
// a system notification, a count badge on its taskbar button and one flash
// of attention. On Linux notifications go to the freedesktop notification
// service over D-Bus; Qt 6.4 has no taskbar badge, so the badge is recorded
// only.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quarnel::app::platform {

class SystemNotifier {
 public:
  virtual ~SystemNotifier() = default;
  // Whether the system shows it is not checked.
  virtual void show_notification(const std::string& id, const std::string& title, const std::string& body) = 0;
  // The system's error text when the badge could not be set.
  virtual std::optional<std::string> set_badge(QWidget* window, bool show, std::uint32_t count) = 0;
  virtual void request_attention(QWidget* window) = 0;
  // Runs on the UI thread when the user clicks one of our notifications.
  virtual void set_click_handler(std::function<void()> handler) { (void)handler; }
};

// The desktop's own.
SystemNotifier& desktop_notifier();

}  // namespace quarnel::app::platform
