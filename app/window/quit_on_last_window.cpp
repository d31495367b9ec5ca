/*
 * Turns Qt's own quit off and counts the windows still on show itself, so that the backend's
 * shutdown runs before the quit is asked for.
 */
#include "app/window/quit_on_last_window.h"

#include <QApplication>
#include <QWidget>
#include <memory>

namespace quarnel::app {

void LastWindowQuit::window_closed(std::size_t open_windows) const {
  if (open_windows > 0) return;
  if (shutdown_) shutdown_();
  if (quit_) quit_();
}

void quit_on_last_window_closed(BackendHandle backend) {
  QApplication::setQuitOnLastWindowClosed(false);
  auto rule = std::make_shared<LastWindowQuit>([backend] { backend->shutdown(); }, [] { QApplication::quit(); });
  QObject::connect(qApp, &QGuiApplication::lastWindowClosed, qApp, [rule] {
    std::size_t open = 0;
    // An open menu is a visible top-level widget too; counted, it would hold the program open.
    for (QWidget* window : QApplication::topLevelWidgets()) open += window->isVisible() && window->isWindow() &&
                                                                     !window->inherits("QMenu");
    rule->window_closed(open);
  });
}

}  // namespace quarnel::app
