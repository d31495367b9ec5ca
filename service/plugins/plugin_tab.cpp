// A plug-in's own tab, filled by its on_tab_activate hook over an open crawl.
#include "service/runtime/blocking.h"
#include "service/service.h"

namespace quarnel::service {

Awaitable<ServiceResult<core::json::Value>> Service::plugin_tab(std::string crawl_id,
                                                                std::string plugin_id) const {
  auto crawl = co_await find_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  auto run = [service = *this, crawl = *crawl, plugin_id]() -> ServiceResult<core::json::Value> {
    auto output = service.plugins().run_tab_hook(plugin_id, *crawl->io);
    if (!output) return core::fail(from_plugin_error(output.error()));
    return std::move(*output);
  };
  co_return co_await on_blocking_pool(blocking(), std::move(run));
}

}  // namespace quarnel::service
