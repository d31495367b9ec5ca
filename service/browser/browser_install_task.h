// The managed browser's installation in the background, as the desktop's
// install action starts it: the window is told the outcome through a notice
// and a finished-job record, and the error text is kept in the browser-status
// cache; the status itself is refreshed by the system status task.
#pragma once

#include <memory>

#include <boost/asio/awaitable.hpp>

#include "service/status/desktop_records.h"
#include "service/service.h"

namespace quarnel::service {

// The install action: marks the installation as under way in the cache and
// starts the task on the service's runtime without waiting for it.
void start_browser_install(Service service, std::shared_ptr<DesktopBackendState> backend);

// The task itself; never fails.
boost::asio::awaitable<void> browser_install_task(Service service, std::shared_ptr<DesktopBackendState> backend);

}  // namespace quarnel::service
