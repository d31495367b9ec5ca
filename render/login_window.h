// The login window: a visible browser with a fresh private profile, opened
// on a site's start address so that the user can log in there by hand. While
// it runs its cookies are read now and then; when the user closes the window
// (the browser ends and its pipe closes) or the time limit passes, the last
// cookies read that belong to the start address's host are the login's.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/result.h"
#include "render/render_options.h"

namespace quarnel::render {

using LoginCookie = std::pair<std::string, std::string>;  // name, value

struct LoginWindowOptions {
  std::filesystem::path executable;
  std::string start_url;
  std::optional<std::string> proxy;
  std::chrono::milliseconds time_limit{std::chrono::minutes(15)};
  std::chrono::milliseconds read_interval{500};
  // For tests: no window, and a way to end the login without a user. Asked
  // after every read with the cookies kept so far; true closes the browser.
  bool headless = false;
  std::function<bool(const std::vector<LoginCookie>&)> done;
};

// Whether a cookie of `cookie_domain` is sent to `host`: a domain with a
// leading dot covers the domain itself and every name under it; one
// without (a host-only cookie) only that host. ASCII case is ignored.
bool cookie_domain_matches(std::string_view cookie_domain, std::string_view host);

// Runs the window to its end: the host's cookies in the browser's order, or
// the reason the browser could not start.
boost::asio::awaitable<core::Result<std::vector<LoginCookie>, RenderError>> run_login_window(
    LoginWindowOptions options);

}  // namespace quarnel::render
