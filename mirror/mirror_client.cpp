/*
 * Turns a mirror's options into one configured HTTP client and keeps the cookies its requests
 * share. Creation runs in a fixed order: transport limits, proxy, user agent, then the cookies
 * file, and the first failure ends it with no client handed out. After that the settings are only
 * read, while the cookie jar changes with each answer and is guarded by a mutex. Cookies from the
 * file and from answers end up in the same jar.
 */
#include "mirror/mirror_client.h"

#include <cmath>

#include "core/text/quoted.h"
#include "fetch/header_text.h"
#include "fetch/send_error.h"
#include "mirror/cookie_file.h"
#include "mirror/filter.h"
#include "mirror/option_bounds.h"
#include "mirror/wget_options.h"

namespace quarnel::mirror {

namespace {

// Lets the cookies file loader feed the jar through the client's own locked add_cookie. It holds a
// plain reference, so it must not outlive the client; create keeps it on the stack for one load.
class ClientCookies final : public CookieStore {
 public:
  explicit ClientCookies(MirrorClient& client) : client_(client) {}
  void add_cookie(std::string_view set_cookie, const core::Url& url) override {
    client_.add_cookie(set_cookie, url);
  }

 private:
  MirrorClient& client_;
};

bool is_proxy_scheme(std::string_view scheme) {
  for (std::string_view known : {"http", "https", "socks4", "socks4a", "socks5", "socks5h"}) {
    if (scheme == known) return true;
  }
  return false;
}

}  // namespace

std::chrono::milliseconds timeout_milliseconds(double seconds) {
  // The test is negated so that NaN, which fails every comparison, also gives 0.
  if (!(seconds > 0)) return std::chrono::milliseconds(0);
  // Held at the options' bound, however the engine was given more.
  const double bounded = std::min(seconds, kMaxMirrorSeconds);
  // 0.0004 seconds rounds to 0 ms, which would read as no limit, so it is lifted to 1; 1.5 seconds
  // gives 1500.
  return std::chrono::milliseconds(
      std::max<std::int64_t>(1, static_cast<std::int64_t>(std::llround(bounded * 1000.0))));
}

core::Result<std::string, core::CoreError> mirror_proxy_address(std::string_view proxy) {
  std::string address(proxy);
  if (address.find("://") == std::string::npos) address = "http://" + address;
  auto parsed = core::Url::parse(address);
  // A password in the proxy address never reaches a message.
  const std::string shown = core::text::quoted_form(fetch::redact_url_credentials(proxy));
  const auto refuse = [&](std::string_view reason) {
    return core::fail(invalid_proxy_error(shown, reason));
  };
  if (!parsed) return refuse(core::message(parsed.error()));
  if (!is_proxy_scheme(parsed->scheme())) {
    return refuse("unsupported proxy scheme " + std::string(parsed->scheme()));
  }
  if (parsed->hostname().empty()) return refuse("no host");
  return address;
}

core::Result<std::shared_ptr<MirrorClient>, core::CoreError> MirrorClient::create(
    const MirrorOptions& options) {
  auto client = std::make_shared<MirrorClient>();
  fetch::TransportSettings& s = client->settings_;
  s.timeout_secs = 0;  // no limit on a whole request
  s.connect_timeout = timeout_milliseconds(options.timeout);
  s.idle_timeout = s.connect_timeout;
  s.decode_content = false;
  s.verify_peer = !options.no_check_certificate;
  // Concurrency 0 counts as 1 and gives 2 connections; 5 gives 10, and 32 already reaches the cap
  // of 64.
  s.max_connections = static_cast<long>(std::min<std::uint64_t>(
      std::max<std::uint64_t>(options.concurrency, 1) * 2, 64));
  // A multi handle for every four downloads, so that one handle's strand
  // does not serialise the transfers of them all.
  s.multi_handles = static_cast<std::size_t>(
      std::min<std::uint64_t>((std::max<std::uint64_t>(options.concurrency, 1) + 3) / 4, 16));
  // A given proxy wins: no_proxy is looked at only when there is none, and then decides whether
  // the environment's proxy applies.
  if (options.proxy) {
    auto address = mirror_proxy_address(*options.proxy);
    if (!address) return core::fail(std::move(address).error());
    s.proxy = std::move(*address);
  } else {
    s.environment_proxy = !options.no_proxy;
  }
  if (auto reason = fetch::invalid_header_value_reason(options.user_agent)) {
    return core::fail(http_client_error("invalid user agent " +
                                        core::text::quoted_form(options.user_agent) + ": " +
                                        *reason));
  }
  client->user_agent_ = options.user_agent;
  client->keeps_cookies_ = !options.no_cookies;
  if (client->keeps_cookies_ && options.load_cookies) {
    ClientCookies store(*client);
    auto loaded = load_cookie_file(store, *options.load_cookies);
    if (!loaded) return core::fail(std::move(loaded).error());
  }
  return client;
}

std::string MirrorClient::cookie_header(const core::Url& url) const {
  // Read without the lock because create sets the flag before it hands the client out.
  if (!keeps_cookies_) return {};
  std::lock_guard lock(jar_mutex_);
  if (jar_.empty()) return {};
  return jar_.cookie_header(url);
}

void MirrorClient::store_cookies(const fetch::HeaderPairs& headers, const core::Url& url) {
  if (!keeps_cookies_) return;
  for (const auto& [name, value] : headers) {
    // The comparison is exact, so only a name in lower case matches.
    if (name != "set-cookie") continue;
    // Locked per cookie, so another thread may read the jar between two cookies of one answer.
    std::lock_guard lock(jar_mutex_);
    jar_.store(value, url);
  }
}

void MirrorClient::add_cookie(std::string_view set_cookie, const core::Url& url) {
  std::lock_guard lock(jar_mutex_);
  jar_.store(set_cookie, url);
}

}  // namespace quarnel::mirror
