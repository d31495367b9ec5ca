#include "app/platform/system_notifier.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace quarnel::app::platform {

namespace {

class DesktopNotifier : public SystemNotifier {
 public:
  void show_notification(const std::string& id, const std::string& title, const std::string& body) override {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("quarnel"));
    hints.insert(QStringLiteral("x-quarnel-id"), QString::fromStdString(id));
    call << QStringLiteral("Quarnel") << 0u << QString() << QString::fromStdString(title)
         << QString::fromStdString(body) << QStringList() << hints << -1;
    // No answer is awaited: a missing notification service loses only the notice.
    bus.call(call, QDBus::NoBlock);
  }
  std::optional<std::string> set_badge(QWidget*, bool, std::uint32_t) override { return std::nullopt; }
  void request_attention(QWidget* window) override {
    if (window != nullptr) QApplication::alert(window, 0);
  }
};

}  // namespace

SystemNotifier& desktop_notifier() {
  static DesktopNotifier notifier;
  return notifier;
}

}  // namespace quarnel::app::platform
