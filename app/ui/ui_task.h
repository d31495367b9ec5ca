// A UI task: work that runs on a background executor and whose answer comes
// back to the UI thread for an owner object. The answer travels through a
// watcher the owner owns, so an owner that is gone by then drops it without
// a word; the work itself always runs to its end.
#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThreadPool>
#include <functional>
#include <memory>

namespace quarnel::app::ui {

template <class T>
void run_then(QThreadPool* executor, std::function<T()> work, QObject* owner,
              std::function<void(T)> then) {
  auto promise = std::make_shared<QPromise<T>>();
  auto* watcher = new QFutureWatcher<T>(owner);
  QObject::connect(watcher, &QFutureWatcher<T>::finished, watcher,
                   [watcher, then = std::move(then)] {
                     T value = watcher->future().result();
                     watcher->deleteLater();
                     then(std::move(value));
                   });
  watcher->setFuture(promise->future());
  promise->start();
  executor->start([promise, work = std::move(work)] {
    promise->addResult(work());
    promise->finish();
  });
}

}  // namespace quarnel::app::ui
