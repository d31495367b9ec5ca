// What the right panel's sections reach outside the crawl screen's state:
// the window's actions and its success toast.
#pragma once

#include <functional>
#include <string>

#include "app/window/actions.h"

namespace quarnel::app::screens {

struct RightPanelContext {
  std::function<void(Action)> dispatch;
  std::function<void(const std::string&)> toast_success;
};

}  // namespace quarnel::app::screens
