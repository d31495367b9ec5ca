// The service's browser support over the render layer: the managed build
// under the service's install root (the settings' chromium_dir, else the
// data directory's "chromium" folder), a system browser when the managed
// build cannot be had, the browser status, and the renderer of a crawl that
// renders JavaScript, handed to the engine as its RendererSeam.
#pragma once

#include <memory>

#include "service/browser/browser_support.h"

namespace quarnel::service {

inline constexpr const char* kManagedBrowserFallback =
    "managed Chromium unavailable ({}); falling back to the system browser";

std::shared_ptr<BrowserSupport> make_render_browser_support(const BrowserContext& context);

}  // namespace quarnel::service
