// A UI task: a job on the background executor whose result comes back to
// the UI thread. The result travels through a watcher owned by `owner`, so
// when the owner is gone before the job ends, the result is dropped without
// a word. A started job always runs to its end.
#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <utility>

namespace quarnel::app::ui {

template <class T>
void run_ui_task(QThreadPool* executor, std::function<T()> job, QObject* owner, std::function<void(T)> then) {
  auto promise = std::make_shared<QPromise<T>>();
  auto* watcher = new QFutureWatcher<T>(owner);
  QObject::connect(watcher, &QFutureWatcher<T>::finished, watcher, [watcher, then = std::move(then)] {
    T value = watcher->future().result();
    watcher->deleteLater();
    then(std::move(value));
  });
  watcher->setFuture(promise->future());
  promise->start();
  executor->start([promise, job = std::move(job)] {
    promise->addResult(job());
    promise->finish();
  });
}

}  // namespace quarnel::app::ui
