// What a screen is given by the root view that creates it: the backend
// handle it clones into its tasks, the window's notification list and the
// window's actions. A screen reaches the window only through these, so its
// widgets can be built and tested without a main window.
#pragma once

#include <functional>
#include <string>

#include "app/window/actions.h"
#include "app/backend/backend.h"
#include "app/dialogs/replace_crawl.h"
#include "app/ui/toast.h"

namespace quarnel::app::screens {

struct ScreenContext {
  BackendHandle backend;
  // The text is shown as it is: translated or the backend's own.
  std::function<void(ui::ToastKind, const std::string&)> notify;
  std::function<void(Action)> dispatch;
  // Asked before the screen starts, opens or resumes a crawl in place of the
  // loaded one; unset, it goes on at once.
  BeforeReplacingCrawl before_replacing_crawl;
};

}  // namespace quarnel::app::screens
