// The window's one background executor: the thread pool that runs export
// jobs and the opening of the mail program, off the UI thread.
#pragma once

#include <QThreadPool>

namespace quarnel::app::ui {

QThreadPool* background_executor();

}  // namespace quarnel::app::ui
