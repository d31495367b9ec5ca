/*
 * Creates the pool on the first call, thread-safely, and never deletes it, even at exit.
 */
#include "app/ui/background_executor.h"

namespace quarnel::app::ui {

QThreadPool* background_executor() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool();
    p->setObjectName(QStringLiteral("background-executor"));
    return p;
  }();
  return pool;
}

}  // namespace quarnel::app::ui
