// The browser a mirror may save pages through: given a page URL, the HTML
// the page shows once its scripts have run, or why that failed. The service
// provides it; the engine never starts a browser itself.
#pragma once

#include <memory>
#include <string>

#include "core/async/wait_list.h"
#include "core/result.h"
#include "core/url/url.h"

namespace quarnel::mirror {

class PageRenderer {
 public:
  virtual ~PageRenderer() = default;
  virtual core::async::Awaitable<core::Result<std::string, std::string>> render(
      const core::Url& url) = 0;
};

}  // namespace quarnel::mirror
