#include "app/updates/update_listener.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include "app/updates/app_updater.h"

namespace quarnel::app {

void install_update_listener(AppUpdater* updater, QObject* root_view, std::function<void()> render_root,
                             QObject* settings_screen, std::function<void()> render_settings) {
  if (updater == nullptr) return;
  QPointer<QObject> root(root_view);
  QPointer<QObject> settings(settings_screen);
  // The callback runs on the updater's threads: it only queues. The queued
  // call runs on the UI thread, where the weak handles are safe to read.
  updater->set_listener([root, settings, render_root, render_settings] {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [root, settings, render_root, render_settings] {
          if (root && render_root) render_root();
          if (settings && render_settings) render_settings();
        },
        Qt::QueuedConnection);
  });
}

}  // namespace quarnel::app
