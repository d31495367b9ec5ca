// One slow backend call off the UI thread, with its answer handed back to a
// view on the UI thread. The work keeps its own reference to the backend,
// so it runs to its end even when the view is gone meanwhile; the view is
// held weakly, and a gone view drops the answer without a word.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <utility>

#include "app/backend/backend.h"
#include "app/ui/background_executor.h"

namespace quarnel::app::ui {

template <class View, class Result>
void spawn_backend_task(View* view, BackendHandle backend, std::function<Result(Backend&)> work,
                        std::function<void(View&, Result)> apply, QThreadPool* executor = background_executor()) {
  QPointer<View> weak(view);
  executor->start([backend = std::move(backend), work = std::move(work), apply = std::move(apply), weak]() mutable {
    auto result = std::make_shared<Result>(work(*backend));
    backend.reset();
    // The application object lives on the UI thread; the view may not.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak, apply = std::move(apply), result] {
          if (weak) apply(*weak, std::move(*result));
        },
        Qt::QueuedConnection);
  });
}

}  // namespace quarnel::app::ui
