/*
 * Gets the cookies of a login the user makes in a browser window and combines them with the
 * configured ones. The callable handed out blocks its caller while a coroutine first obtains a
 * browser executable and then runs the window. A failure of either step comes back as text.
 */
#include "app/backend/service/form_login.h"

#include <algorithm>

#include "app/backend/service/service_error_text.h"
#include "render/login_window.h"
#include "service/runtime/block_on.h"

namespace quarnel::app {

namespace {

using Cookies = std::vector<std::pair<std::string, std::string>>;

service::Awaitable<core::Result<Cookies, std::string>> login_in_browser(service::Service service,
                                                                        core::CrawlConfig config) {
  auto browser = co_await service.ensure_browser(config.proxy, nullptr);
  if (!browser) co_return core::fail(service_error_text(browser.error()));
  render::LoginWindowOptions options;
  options.executable = std::move(*browser);
  // front() needs a non-empty list, which wants_form_login checks; ask it before starting a login.
  options.start_url = config.start_urls.front();
  options.proxy = config.proxy;
  auto cookies = co_await render::run_login_window(std::move(options));
  if (!cookies) co_return core::fail(cookies.error().to_string());
  co_return std::move(*cookies);
}

}  // namespace

bool wants_form_login(const core::CrawlConfig& config) {
  return config.auth && std::holds_alternative<core::AuthConfig::Cookies>(config.auth->method) &&
         !config.start_urls.empty();
}

LoginCookies browser_window_login(service::Service service) {
  return [service](const core::CrawlConfig& config) {
    return service::block_on(service, login_in_browser(service, config));
  };
}

Cookies merge_login_cookies(const Cookies& typed, const Cookies& login) {
  Cookies merged;
  for (const auto& cookie : typed) {
    // Names are compared exactly: typed session=guest gives way to login session=member, while a
    // typed Session stays beside it.
    const bool replaced = std::any_of(login.begin(), login.end(),
                                      [&](const auto& other) { return other.first == cookie.first; });
    if (!replaced) merged.push_back(cookie);
  }
  merged.insert(merged.end(), login.begin(), login.end());
  return merged;
}

}  // namespace quarnel::app
