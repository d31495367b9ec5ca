/*
 * Sends notifications over the D-Bus session bus and reports clicks on them. show_notification
 * sends its call without waiting; the id in the reply joins the listener's set, and an
 * ActionInvoked signal carrying an id from that set runs the handler. Signals are heard only after
 * set_click_handler has connected the listener.
 */
#include "app/platform/system_notifier.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSet>
#include <QVariantMap>

namespace quarnel::app::platform {

namespace {

// Hears the notification service's ActionInvoked signal for the ids it sent.
class ClickListener : public QObject {
  Q_OBJECT
 public:
  std::function<void()> handler;
  QSet<uint> sent;
  bool connected = false;

 public Q_SLOTS:
  // The SLOT string in set_click_handler names this signature, so the two must change together.
  void invoked(uint id, const QString& action) {
    (void)action;  // the default action is the click on the notification itself
    // The signal can also concern other programs' notifications, so ids not in the set are
    // ignored.
    if (sent.contains(id) && handler) handler();
  }
};

class DesktopNotifier : public SystemNotifier {
 public:
  void set_click_handler(std::function<void()> handler) override {
    listener_.handler = std::move(handler);
    QDBusConnection bus = QDBusConnection::sessionBus();
    // A second connection would run the slot twice per click, so later calls only swap the
    // handler. Without a bus, connected stays false and the next call tries again.
    if (listener_.connected || !bus.isConnected()) return;
    listener_.connected = bus.connect(QStringLiteral("org.freedesktop.Notifications"),
                                      QStringLiteral("/org/freedesktop/Notifications"),
                                      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"),
                                      &listener_, SLOT(invoked(uint, QString)));
  }

  void show_notification(const std::string& id, const std::string& title, const std::string& body) override {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Notify takes its arguments by position and type: 0u replaces no earlier notification, the
    // empty string after it names no icon, and -1 leaves the expiry time to the service.
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("quarnel"));
    hints.insert(QStringLiteral("x-quarnel-id"), QString::fromStdString(id));
    // The "default" action is what a click on the notification invokes.
    call << QStringLiteral("Quarnel") << 0u << QString() << QString::fromStdString(title)
         << QString::fromStdString(body) << QStringList{QStringLiteral("default"), QString()} << hints << -1;
    // The answer, the notification's id, comes later; a missing service loses only the notice.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), &listener_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &listener_, [this](QDBusPendingCallWatcher* w) {
      const QDBusPendingReply<uint> reply = *w;
      // An error reply carries no id, so nothing is recorded.
      if (!reply.isError()) listener_.sent.insert(reply.value());
      // Deleted later because the watcher is still emitting its finished signal here.
      w->deleteLater();
    });
  }
  // None means no error, not that a badge was shown.
  std::optional<std::string> set_badge(QWidget*, bool, std::uint32_t) override { return std::nullopt; }
  void request_attention(QWidget* window) override {
    // A duration of 0 keeps the alert until the window becomes active.
    if (window != nullptr) QApplication::alert(window, 0);
  }

 private:
  ClickListener listener_;
};

}  // namespace

// Built on the first call, and the listener belongs to the thread that makes it.
SystemNotifier& desktop_notifier() {
  static DesktopNotifier notifier;
  return notifier;
}

}  // namespace quarnel::app::platform

#include "system_notifier.moc"
