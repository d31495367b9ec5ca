/*
 * Runs the managed browser's installation in the background and passes its outcome to the shared
 * desktop state. Starting clears the previous error and marks a cached status before the task is
 * spawned, so both are in place when the caller regains control. The task then records a failure
 * in the cache, and ends either way with one notice and one finished job.
 */
#include "service/browser/browser_install_task.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/strand.hpp>

#include "crawler/runtime.h"

namespace quarnel::service {

boost::asio::awaitable<void> browser_install_task(Service service, std::shared_ptr<DesktopBackendState> backend) {
  auto installed = co_await service.install_managed_browser();
  if (!installed) {
    const ServiceError& failure = installed.error();
    {
      // Held for the cache write only, and released before the two queues are used.
      std::lock_guard lock(backend->browser.mutex);
      backend->browser.last_install_error = failure;
    }
    backend->notices.push_record(NoticeKind::browser_install_failed, "", failure);
    backend->finished_jobs.push(finished::Browser{failure.message, false, failure});
    co_return;
  }
  backend->notices.push_record(NoticeKind::browser_installed, "", std::nullopt);
  backend->finished_jobs.push(finished::Browser{"", true});
}

void start_browser_install(Service service, std::shared_ptr<DesktopBackendState> backend) {
  {
    std::lock_guard lock(backend->browser.mutex);
    backend->browser.last_install_error.reset();
    if (backend->browser.status) backend->browser.status->installing = true;
  }
  // Fetched first, because the spawn below moves `service` into the task.
  auto executor = service.runtime().executor();
  boost::asio::co_spawn(boost::asio::make_strand(executor),
                        browser_install_task(std::move(service), std::move(backend)), boost::asio::detached);
}

}  // namespace quarnel::service
