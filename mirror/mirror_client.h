// The HTTP side of one mirror engine, configured once: the transport's
// settings (no redirects followed, bodies as sent, connect and idle time
// limits instead of an overall one, the proxy rule), the user agent, and the
// cookie store that every request of the engine shares. The transport
// itself lives for one run, on that run's executor.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/core_error.h"
#include "core/result.h"
#include "core/url/url.h"
#include "fetch/cookie_jar.h"
#include "fetch/fetch_records.h"
#include "fetch/http_transport.h"
#include "mirror/options.h"

namespace quarnel::mirror {

class MirrorClient {
 public:
  // Fails with "invalid proxy {}: {}", the cookie loader's error, or
  // "cannot build HTTP client: {}".
  static core::Result<std::shared_ptr<MirrorClient>, core::CoreError> create(
      const MirrorOptions& options);

  const fetch::TransportSettings& settings() const { return settings_; }
  const std::string& user_agent() const { return user_agent_; }
  bool keeps_cookies() const { return keeps_cookies_; }

  // The Cookie value for a request to `url`; empty when none apply.
  std::string cookie_header(const core::Url& url) const;
  // Keeps the Set-Cookie values of an answer from `url`.
  void store_cookies(const fetch::HeaderPairs& headers, const core::Url& url);
  // For the cookies file: one Set-Cookie text for `url`.
  void add_cookie(std::string_view set_cookie, const core::Url& url);

 private:
  fetch::TransportSettings settings_;
  std::string user_agent_;
  bool keeps_cookies_ = true;
  mutable std::mutex jar_mutex_;
  fetch::CookieJar jar_;
};

// The proxy address as the transport takes it ("http://" put in front of a
// text without a scheme), or "invalid proxy {}: {}".
core::Result<std::string, core::CoreError> mirror_proxy_address(std::string_view proxy);

// `seconds` as whole milliseconds for the transport (at least 1 for any
// positive value; 0 for none, negative or not a number).
std::chrono::milliseconds timeout_milliseconds(double seconds);

}  // namespace quarnel::mirror
