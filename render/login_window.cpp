#include "render/login_window.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/url/url.h"
#include "render/cdp_values.h"
#include "render/renderer.h"

namespace asio = boost::asio;

namespace quarnel::render {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kReadLimit{5000};

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The pairs of one Storage.getCookies answer that `host` would be sent.
std::vector<LoginCookie> host_cookies(const core::json::Value& answer, std::string_view host) {
  std::vector<LoginCookie> out;
  const core::json::Value* cookies = member(answer, "cookies");
  if (!cookies || !cookies->is_array()) return out;
  for (const core::json::Value& cookie : cookies->as_array()) {
    auto name = text_of(cookie, "name");
    auto domain = text_of(cookie, "domain");
    if (!name || !domain || !cookie_domain_matches(*domain, host)) continue;
    out.emplace_back(std::move(*name), text_or_empty(cookie, "value"));
  }
  return out;
}

}  // namespace

bool cookie_domain_matches(std::string_view cookie_domain, std::string_view host) {
  if (cookie_domain.empty() || host.empty()) return false;
  if (cookie_domain.front() != '.') return ascii_iequal(cookie_domain, host);
  const std::string_view bare = cookie_domain.substr(1);
  if (ascii_iequal(bare, host)) return true;
  // A name under the domain: the host ends in the dotted domain.
  return host.size() > cookie_domain.size() &&
         ascii_iequal(host.substr(host.size() - cookie_domain.size()), cookie_domain);
}

asio::awaitable<core::Result<std::vector<LoginCookie>, RenderError>> run_login_window(LoginWindowOptions options) {
  auto url = core::Url::parse(options.start_url);
  if (!url || url->hostname().empty()) {
    co_return core::fail(RenderError::launch("the start address " + options.start_url + " is not a web address"));
  }
  const std::string host(url->hostname());

  RenderOptions browser_options;
  browser_options.headless = options.headless;
  browser_options.proxy = options.proxy;
  auto executor = co_await asio::this_coro::executor;
  auto launched = co_await launch_browser(options.executable, 1, browser_options, executor, std::string(url->href()));
  if (!launched) co_return core::fail(std::move(launched.error()));
  BrowserHandle& handle = **launched;

  // The user's login ends with the window closing; the last answer before
  // that holds the cookies it left.
  std::vector<LoginCookie> kept;
  const auto deadline = std::chrono::steady_clock::now() + options.time_limit;
  asio::steady_timer timer(executor);
  while (is_alive(handle)) {
    auto answer = co_await handle.browser->call("Storage.getCookies", {}, {}, kReadLimit);
    if (answer) kept = host_cookies(*answer, host);
    if (options.done && options.done(kept)) break;
    if (std::chrono::steady_clock::now() >= deadline) break;
    timer.expires_after(options.read_interval);
    co_await timer.async_wait(asio::use_awaitable);
  }
  co_await close_browser(handle);
  co_return kept;
}

}  // namespace quarnel::render
