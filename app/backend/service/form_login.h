// The login-form method of a desktop crawl: before the crawl starts, the
// user logs in to the site in a browser window, and the cookies of that
// login join the configuration's own. Only the desktop's own starts do this;
// schedules, the console and MCP crawl with the cookies they were given.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/backend/service/service_backend.h"
#include "service/service.h"

namespace quarnel::app {

// Whether starting `config` from the window opens the login window: its
// authentication is the cookie list and it has a start address.
bool wants_form_login(const core::CrawlConfig& config);

// The browser window over the browser rendering uses (the managed build, else
// one on the machine): what the backend calls when no other login is given.
LoginCookies browser_window_login(service::Service service);

// `typed` without the cookies `login` names, then `login` in its order.
std::vector<std::pair<std::string, std::string>> merge_login_cookies(
    const std::vector<std::pair<std::string, std::string>>& typed,
    const std::vector<std::pair<std::string, std::string>>& login);

}  // namespace quarnel::app
