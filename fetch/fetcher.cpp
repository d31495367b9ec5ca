/*
 * Fetches URLs over HTTP for a crawl and records whatever happens in a FetchResult. Control runs
 * inward through layers: fetch_with_retries follows redirects, send_with_retries repeats throttled
 * or failed requests, send_with_auth answers a 401 challenge, and send_request waits for its slot,
 * builds the headers and hands one request to the transport. Robots rules are fetched through the
 * same path and shared per origin through a RobotsCell. Tasks run concurrently, so the cookie jar,
 * the credentials and the robots map each have a mutex of their own, which is not held across a
 * co_await.
 */
#include "fetch/fetcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/config/redact.h"
#include "core/http/retry_after.h"
#include "core/encoding/utf8.h"
#include "core/fs/record_file.h"
#include "core/json/enum.h"
#include "core/config/page_read_limit.h"
#include "core/log.h"
#include "core/records/page_cut.h"
#include "core/robots/robots_answer.h"
#include "core/robots/robots_rules.h"
#include "core/robots/robots_txt.h"
#include "core/url_utils/url_utils.h"
#include "core/text/ascii.h"
#include "core/url/public_suffix.h"
#include "fetch/header_text.h"
#include "fetch/http_transport.h"
#include "fetch/redirect_limit.h"
#include "fetch/retry_policy.h"
#include "fetch/send_error.h"

namespace quarnel::fetch {

namespace asio = boost::asio;
using core::CoreError;
using core::FetchResult;
using core::Url;

namespace {

// Given both to the transport and to the recorded request headers, so that the record names the
// encodings that were really asked for.
constexpr std::string_view kAcceptEncoding = "gzip, br, deflate";

// Valid text is copied unchanged; otherwise the invalid sequences are replaced, so the result can
// differ in length from the bytes received.
std::string to_utf8(std::string_view bytes) {
  if (core::is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  core::append_utf8_with_replacement(bytes, out);
  return out;
}

// A start URL read leniently: without a scheme it is taken as http.
std::optional<Url> parse_lenient(std::string_view text) {
  text = trim_http_space(text);
  auto url = Url::parse(text);
  if (url && url->has_host()) return std::move(*url);
  auto with_scheme = Url::parse("http://" + std::string(text));
  if (with_scheme && with_scheme->has_host()) return std::move(*with_scheme);
  return std::nullopt;
}

// A CDN entry: an optional scheme, "*." and a path allowed around the host.
std::string cdn_host(std::string_view entry) {
  entry = trim_http_space(entry);
  if (size_t s = entry.find("://"); s != std::string_view::npos) entry.remove_prefix(s + 3);
  if (size_t p = entry.find_first_of("/?#"); p != std::string_view::npos) entry = entry.substr(0, p);
  if (entry.starts_with("*.")) entry.remove_prefix(2);
  if (entry.starts_with('.')) entry.remove_prefix(1);
  // A bracketed IPv6 literal is left whole: cut at its last colon, [::1] would become [: and match
  // nothing.
  if (!entry.starts_with('[')) {
    if (size_t c = entry.rfind(':'); c != std::string_view::npos) entry = entry.substr(0, c);
  }
  return core::text::ascii_lower(entry);
}

// The character before the suffix must be a dot: shop.example.com lies within example.com,
// badexample.com does not, as the character there is a d. Case is not folded here, so both
// arguments must come in lower case. An empty site contains no host.
bool host_within(std::string_view host, std::string_view site) {
  if (site.empty()) return false;
  return host == site ||
         (host.size() > site.size() && host.ends_with(site) &&
          host[host.size() - site.size() - 1] == '.');
}

// Response headers grouped by name in order of first appearance, values of
// one name together in arrival order, values made valid UTF-8.
HeaderPairs group_headers(const HeaderPairs& raw) {
  HeaderPairs out;
  out.reserve(raw.size());
  // Marks the headers already placed in an earlier group. For a, b, a the outer loop emits both a
  // values at its first step, then b, and skips the third entry. Names are compared exactly, so
  // two spellings of one name would form two groups.
  std::vector<bool> taken(raw.size(), false);
  for (size_t i = 0; i < raw.size(); ++i) {
    if (taken[i]) continue;
    for (size_t j = i; j < raw.size(); ++j) {
      if (!taken[j] && raw[j].first == raw[i].first) {
        taken[j] = true;
        out.emplace_back(raw[j].first, to_utf8(raw[j].second));
      }
    }
  }
  return out;
}

std::string ms_text(std::chrono::steady_clock::duration d) {
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()) + "ms";
}

// Other 3xx answers, such as 300 or 304, end the fetch as they are, even when they carry a
// Location.
bool is_redirect(std::uint16_t s) {
  return s == 301 || s == 302 || s == 303 || s == 307 || s == 308;
}

core::Bytes to_bytes(std::string&& s) { return core::Bytes(s.begin(), s.end()); }

std::optional<std::string> origin_of(std::string_view text) {
  return core::url_utils::url_origin(trim_http_space(text));
}

// Adapts the core rules to the RobotsRules interface, so that the built-in parser and one given in
// the options yield the same type.
class CoreRobotsRules final : public RobotsRules {
 public:
  explicit CoreRobotsRules(core::robots::RobotsRules rules) : rules_(std::move(rules)) {}
  bool allowed(std::string_view url) const override { return rules_.allowed(url); }

 private:
  core::robots::RobotsRules rules_;
};

}  // namespace

// A once-cell: the first asker fills it, later askers wait without holding a
// thread; if the filler is abandoned, a waiter takes over.
struct Fetcher::RobotsCell {
  // Guards the three fields below. robots_for_host takes it only for short steps and lets it go
  // before it waits or fetches.
  std::mutex mutex;
  // Null until a fill succeeds. Once set it is not replaced, so askers can share it without a
  // copy.
  std::shared_ptr<const RobotsEntry> entry;
  // True while one task holds the duty to fill the cell; back to false when the entry is in place
  // or the filler is abandoned.
  bool filling = false;
  std::vector<std::function<void()>> waiters;  // each posts its coroutine's resumption

  // Takes the lock held and releases it before the wakers run, because a resumed coroutine locks
  // the same mutex, perhaps on another thread. The list is moved out first, so each waker is
  // called once.
  void wake_all(std::unique_lock<std::mutex>& lock) {
    auto waiting = std::move(waiters);
    waiters.clear();
    lock.unlock();
    for (auto& wake : waiting) wake();
  }
};

namespace {

struct WaitForFill {
  template <class Handler>
  void operator()(Handler handler, std::shared_ptr<Fetcher::RobotsCell> cell) const {
    // Read before the handler is moved into the shared pointer; afterwards the moved-from handler
    // could no longer be asked for its executor.
    auto ex = asio::get_associated_executor(handler);
    // std::function needs a copyable target: share the move-only handler.
    auto shared = std::make_shared<Handler>(std::move(handler));
    // Posts the resumption instead of calling it, so that a waiter does not run inside wake_all or
    // inside its own initiation.
    std::function<void()> wake = [ex, shared] {
      asio::post(ex, [shared] { std::move(*shared)(); });
    };
    std::unique_lock lock(cell->mutex);
    // Checked again under the lock: the caller released the mutex after it saw `filling`, and the
    // fill may have ended in that gap. A waker added after wake_all had emptied the list would
    // then not be called, and its coroutine would hang.
    if (cell->entry || !cell->filling) {
      lock.unlock();
      wake();
      return;
    }
    cell->waiters.push_back(std::move(wake));
  }
};

// Resumes once the cell is filled or its filler gave up.
asio::awaitable<void> wait_for_fill(std::shared_ptr<Fetcher::RobotsCell> cell) {
  return asio::async_initiate<decltype(asio::use_awaitable), void()>(
      WaitForFill{}, asio::use_awaitable, std::move(cell));
}

// The reader answers with a text when the file's content is not usable and with nullopt when it
// is. It captures `out` by reference, so the optional must outlive the reader.
core::fs::RecordTextReader jar_file_reader(std::optional<CookieJarFile>& out) {
  return [&out](std::string_view text) -> std::optional<std::string> {
    auto file = CookieJar::read_file(text);
    if (!file) return std::string("not a JSON array of cookie records");
    out = std::move(*file);
    return std::nullopt;
  };
}

void report_unread_cookies(const std::filesystem::path& path, const std::optional<CookieJarFile>& read) {
  if (!read || read->unread.empty()) return;
  spdlog::warn("{}: {} cookie record(s) are invalid; they are kept in the file as they are", path.string(),
               read->unread.size());
}

}  // namespace

// Null when no rules can be built; robots_allowed treats an entry without rules as allowing every
// URL.
std::shared_ptr<const RobotsRules> parse_robots_txt(std::string_view body, std::string_view agent) {
  auto rules = core::robots::RobotsRules::build(agent, body);
  if (!rules) return nullptr;
  return std::make_shared<CoreRobotsRules>(std::move(*rules));
}

std::string digest_request_uri(const Url& url) {
  std::string uri(url.pathname());
  if (url.has_query()) {
    uri += '?';
    uri += url.query();
  }
  return uri;
}

// The scheme is part of the key, so a challenge learnt over https is kept apart from one learnt
// over http on the same host.
std::string auth_origin_key(const Url& url) {
  return std::string(url.scheme()) + "://" + host_key(url);
}

core::Result<std::shared_ptr<Fetcher>, CoreError> Fetcher::create(const core::CrawlConfig& config,
                                                                  asio::any_io_executor executor,
                                                                  FetcherOptions options) {
  // Owned by a shared_ptr from the start, because the fetch methods call shared_from_this to stay
  // alive while they are suspended.
  std::shared_ptr<Fetcher> f(new Fetcher());
  f->config_ = core::clone(config);
  f->executor_ = executor;
  f->options_ = std::move(options);
  if (!f->options_.robots_parser) f->options_.robots_parser = parse_robots_txt;

  // Default headers: one value per name, a repeated name replacing the
  // value in its first place.
  HeaderPairs headers;
  // Compares names exactly, so callers must pass them in lower case. A configured User-Agent
  // arrives as user-agent and replaces the default value in first place instead of adding a second
  // header.
  auto insert = [&](std::string name, std::string value) {
    for (auto& [n, v] : headers) {
      if (n == name) {
        v = std::move(value);
        return;
      }
    }
    headers.emplace_back(std::move(name), std::move(value));
  };
  auto bad_value = [](std::string_view value) -> std::optional<CoreError> {
    if (auto reason = invalid_header_value_reason(value)) {
      return CoreError::config("invalid header value " + std::string(value) + ": " + *reason);
    }
    return std::nullopt;
  };
  if (auto e = bad_value(config.user_agent)) return core::fail(*e);
  insert("user-agent", config.user_agent);
  insert("accept", "*/*");
  for (const auto& [name, value] : config.headers) {
    std::string trimmed(trim_http_space(name));
    if (auto reason = invalid_header_name_reason(trimmed)) {
      return core::fail(CoreError::config("invalid header name " + name + ": " + *reason));
    }
    if (auto reason = invalid_header_value_reason(value)) {
      // Only values that carry no secret are shown in the message.
      bool secret = !core::is_plain_header(trimmed);
      return core::fail(CoreError::config("invalid header value " +
                                          (secret ? std::string("[redacted]") : value) + ": " +
                                          *reason));
    }
    std::string lower = core::text::ascii_lower(trimmed);
    // user-agent and accept go to every host, even with configured values. Each other configured
    // name is remembered here, so that request_headers can leave it out for hosts outside the
    // crawled site.
    if (lower != "user-agent" && lower != "accept") f->site_only_headers_.push_back(lower);
    insert(std::move(lower), value);
  }
  const auto* cookie_auth =
      config.auth ? std::get_if<core::AuthConfig::Cookies>(&config.auth->method) : nullptr;
  // Without a jar the configured cookies become one fixed header, for example a=1; b=2, which
  // replaces a Cookie header from the configuration. With a jar, seed_configured_cookies stores
  // them per host instead, so they are not sent by both ways.
  if (config.cookies == core::CookieMode::none && cookie_auth && !cookie_auth->cookies.empty()) {
    std::string line;
    for (const auto& [n, v] : cookie_auth->cookies) {
      if (!line.empty()) line += "; ";
      line += n + "=" + v;
    }
    if (auto reason = invalid_header_value_reason(line)) {
      return core::fail(CoreError::config("invalid header value [redacted]: " + *reason));
    }
    insert("cookie", line);
  }
  f->default_request_headers_ = std::move(headers);

  // Cookie jar. Persistent cookies live in the file the options name (the
  // data directory's); without one they last as long as the fetcher.
  if (config.cookies == core::CookieMode::session) {
    f->jar_.emplace();
  } else if (config.cookies == core::CookieMode::persistent) {
    f->jar_.emplace();
    if (f->options_.jar_path) {
      std::optional<CookieJarFile> read;
      auto loaded = core::fs::read_record_file(*f->options_.jar_path, jar_file_reader(read));
      if (loaded) {
        // Set only after the file was read. save_cookies does nothing without this path, and that
        // is what keeps an unreadable file from being overwritten.
        f->jar_path_ = *f->options_.jar_path;
        // When no file was found this is false, and the first save writes one even if the jar has
        // not changed.
        f->jar_file_current_ = loaded->found;
        if (read) f->jar_ = std::move(read->jar);
        report_unread_cookies(*f->jar_path_, read);
      } else {
        // Never saved over: the crawl runs with cookies of its own.
        spdlog::warn("{}; the crawl's cookies are not kept", loaded.error().message);
      }
      // The state the jar started from. save_cookies compares the jar with it and merges only the
      // difference into the file.
      f->loaded_jar_ = f->jar_;
    }
  }

  // Proxy: always set, "" meaning none, so the environment never picks one.
  if (config.proxy) {
    std::string_view text = trim_http_space(*config.proxy);
    if (!text.empty()) {
      std::string candidate(text);
      if (candidate.find("://") == std::string::npos) candidate = "http://" + candidate;
      // The messages below quote this form, so that a password in the proxy URL does not reach an
      // error text.
      auto shown = redact_url_credentials(*config.proxy);
      auto url = Url::parse(candidate);
      if (!url) {
        return core::fail(CoreError::config("invalid proxy " + shown + ": " +
                                            std::string(core::message(url.error()))));
      }
      std::string scheme(url->scheme());
      static constexpr std::string_view kSchemes[] = {"http",   "https",  "socks4",
                                                      "socks4a", "socks5", "socks5h"};
      if (std::find(std::begin(kSchemes), std::end(kSchemes), scheme) == std::end(kSchemes)) {
        return core::fail(
            CoreError::config("invalid proxy " + shown + ": unsupported proxy scheme " + scheme));
      }
      if (!url->has_host() || url->hostname().empty()) {
        return core::fail(CoreError::config("invalid proxy " + shown + ": missing host"));
      }
      // A SOCKS proxy without a port gets the usual 1080, written into the URL that the transport
      // receives.
      if (scheme.starts_with("socks") && !url->port_number()) url->set_port("1080");
      f->proxy_ = std::string(url->href());
    }
  }

  TransportSettings settings;
  settings.proxy = f->proxy_;
  settings.timeout_secs = config.timeout_secs;
  // Held between 1 and 4096, so a thread count of 0 still yields a working client. The two numbers
  // derived from it: 1 thread gives 4 connections and 1 handle, 5 threads give 20 and 2, and 64
  // threads give 256 and 16, where the handles stop growing.
  const std::uint64_t threads = std::max<std::uint64_t>(std::min<std::uint64_t>(config.threads, 4096), 1);
  settings.max_connections = static_cast<long>(threads) * 4;
  // A multi handle for every four workers: its strand is then never the
  // crawl's bottleneck, and each keeps enough connections to reuse.
  settings.multi_handles = static_cast<std::size_t>(std::min<std::uint64_t>((threads + 3) / 4, 16));
  settings.accept_encoding = std::string(kAcceptEncoding);
  auto transport = HttpTransport::create(executor, std::move(settings));
  if (!transport) {
    return core::fail(CoreError::network("cannot build http client: " + transport.error()));
  }
  f->transport_ = std::move(*transport);

  // No period means no limit: the limiter stays null, and send_request skips its wait.
  if (auto period = RateLimiter::period_for(config.max_rps)) {
    f->limiter_ = std::make_unique<RateLimiter>(*period);
  }

  // The crawled site, for credentials: each host once, however many of a
  // list's start URLs it serves.
  std::unordered_set<std::string> seen_hosts;
  auto add_site = [&](std::string_view text) {
    if (auto url = parse_lenient(text)) {
      std::string host = core::text::ascii_lower(url->hostname());
      if (config.crawl_subdomains) {
        std::string_view reg = core::registrable_domain(host);
        if (!reg.empty()) host = std::string(reg);
      }
      if (seen_hosts.insert(host).second) f->site_hosts_.push_back({std::move(host), config.crawl_subdomains});
    }
  };
  for (const auto& s : config.start_urls) add_site(s);
  // The origins in the options stand in only when there are no start URLs at all; the two lists
  // are not mixed.
  if (config.start_urls.empty()) {
    for (const auto& s : f->options_.site_origins) add_site(s);
  }
  // Nothing else here reads the start URLs: a list crawl's million of them
  // are not held twice.
  f->config_.start_urls = {};
  // CDN hosts extend a known site and cannot form one alone: with no site host, credentials go
  // nowhere. Their subdomains count whatever crawl_subdomains says.
  if (!f->site_hosts_.empty()) {
    for (const auto& cdn : config.cdn_domains) {
      std::string host = cdn_host(cdn);
      if (!host.empty()) f->site_hosts_.push_back({host, true});
    }
  }
  return f;
}

// A last save for cookies that changed after fetches_ended. The result is dropped here;
// fetches_ended is the call that reports a failure. When nothing has changed since the last save,
// save_cookies returns early and leaves the file alone.
Fetcher::~Fetcher() {
  if (jar_path_) (void)save_cookies();
}

std::optional<CookieJar> Fetcher::cookie_jar() const {
  std::lock_guard lock(jar_mutex_);
  return jar_;
}

bool Fetcher::credentials_allowed(const Url& url) const {
  if (!url.has_host()) return false;
  std::string host = core::text::ascii_lower(url.hostname());
  for (const auto& site : site_hosts_) {
    if (site.subdomains ? host_within(host, site.host) : host == site.host) return true;
  }
  return false;
}

void Fetcher::fetches_ended() {
  if (auto saved = save_cookies(); !saved) {
    spdlog::warn("{}; the crawl's cookies are not kept", saved.error().message);
  }
}

core::Result<void, CoreError> Fetcher::save_cookies() {
  if (!jar_ || !jar_path_) return {};
  CookieJar mine;
  {
    // Works on a copy, so requests still running can use the jar while the file is read and
    // written.
    std::lock_guard lock(jar_mutex_);
    mine = *jar_;
  }
  // Nothing changed since the file was read or last saved: it is not touched.
  if (jar_file_current_ && mine.to_json() == (loaded_jar_ ? *loaded_jar_ : CookieJar{}).to_json()) return {};
  // Another crawl on the same data directory may have saved its cookies
  // since this one read the file: only what changed here goes in.
  std::optional<CookieJarFile> read;
  // Cookies can act as logins, so the file's mode, 0600, lets only its owner read and write it.
  // The reader fills `read` before the callback below runs.
  auto saved = core::fs::update_record_file(
      *jar_path_, 0600, jar_file_reader(read),
      [&](const core::fs::RecordFileRead&) -> core::Result<std::optional<std::string>, CoreError> {
        CookieJarFile file = read ? std::move(*read) : CookieJarFile{};
        // The merge starts from the file's present content, with loaded_jar_ as the base. If this
        // crawl changed cookie a and another one has saved b since, the file ends with both.
        // Records that could not be read are written back beside them.
        mine.merge_changes_into(file.jar, loaded_jar_ ? *loaded_jar_ : CookieJar{});
        return std::optional<std::string>(file.jar.to_json(file.unread));
      });
  if (!saved) return core::fail(std::move(saved).error());
  // Reached only after a successful save. The saved copy becomes the new base, so the next save
  // carries later changes only; after a failure the old base stays and the same changes are tried
  // again.
  loaded_jar_ = std::move(mine);
  jar_file_current_ = true;
  return {};
}

asio::awaitable<void> Fetcher::sleep_for(std::chrono::steady_clock::duration d) {
  // A slot that is already due gives a zero or negative wait, and the request goes on without a
  // timer.
  if (d <= std::chrono::steady_clock::duration::zero()) co_return;
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

// --- request sending ---

void Fetcher::seed_configured_cookies(const Url& url) {
  if (!jar_ || !config_.auth || !url.has_host()) return;
  const auto* cookies = std::get_if<core::AuthConfig::Cookies>(&config_.auth->method);
  if (!cookies || !credentials_allowed(url)) return;
  std::string host = core::text::ascii_lower(url.hostname());
  {
    // Each host is seeded once: if a server later changes one of these cookies, storing the
    // configured value again would undo the change. The block ends before the jar is locked, so
    // the two mutexes are not held together.
    std::lock_guard lock(seeded_mutex_);
    if (!seeded_hosts_.insert(host).second) return;
  }
  std::lock_guard lock(jar_mutex_);
  for (const auto& [name, value] : cookies->cookies) {
    // Host-only (no Domain attribute) with path "/"; a pair the jar refuses is skipped.
    (void)jar_->store(name + "=" + value + "; Path=/", url);
  }
}

HeaderPairs Fetcher::request_headers(const Url& url,
                                     const std::optional<std::string>& authorization) {
  // Builds the full list, in the order Host, defaults, Accept-Encoding, cookies, Authorization.
  // Host and Accept-Encoding are there for the record: send_request leaves them out of the lines
  // it passes on.
  bool site = credentials_allowed(url);
  HeaderPairs out;
  out.reserve(default_request_headers_.size() + 4);
  std::string host(url.hostname());
  if (url.port_number()) {
    host += ':';
    host += url.port();
  }
  out.emplace_back("Host", std::move(host));
  // cookie and authorization are named in the test below because site_only_headers_ holds only
  // names from the configured headers; the cookie line that create makes from the configured
  // cookies is not in it.
  for (const auto& h : default_request_headers_) {
    // Configured cookies, credentials and custom headers (an API key, say)
    // are for the crawled site only.
    if (!site && (h.first == "cookie" || h.first == "authorization" ||
                  std::find(site_only_headers_.begin(), site_only_headers_.end(), h.first) !=
                      site_only_headers_.end())) {
      continue;
    }
    out.push_back(h);
  }
  out.emplace_back("Accept-Encoding", std::string(kAcceptEncoding));
  if (jar_) {
    std::string stored;
    {
      std::lock_guard lock(jar_mutex_);
      stored = jar_->cookie_header(url);
    }
    if (!stored.empty()) {
      // A request should carry one Cookie header, so stored cookies join a configured one: a=1 and
      // b=2 become a=1; b=2. Only when there is none is a header added.
      bool merged = false;
      for (auto& [n, v] : out) {
        if (core::text::ascii_iequals(n, "cookie")) {
          v = v + "; " + stored;
          merged = true;
          break;
        }
      }
      if (!merged) out.emplace_back("Cookie", std::move(stored));
    }
  }
  if (authorization) out.emplace_back("Authorization", *authorization);
  return out;
}

namespace {

// The registered authentication schemes and the common unregistered ones:
// a word that is none of these may be the credential itself.
bool is_auth_scheme(std::string_view word) {
  static constexpr std::string_view kSchemes[] = {
      "basic", "bearer", "concealed", "digest", "dpop",  "gnap",        "hoba",          "mutual",       "negotiate",
      "ntlm",  "oauth",  "privatetoken", "scram-sha-1", "scram-sha-256", "vapid", "aws4-hmac-sha256", "kerberos"};
  const std::string lower = core::text::ascii_lower(word);
  return std::find(std::begin(kSchemes), std::end(kSchemes), lower) != std::end(kSchemes);
}

// "{scheme} [redacted]" when the value opens with a scheme word; a blank
// value keeps its empty scheme; anything else keeps nothing of itself.
std::string redacted_authorization(std::string_view value) {
  std::string_view a = trim_http_space(value);
  std::string_view scheme = a.substr(0, a.find_first_of(" \t"));
  // Bearer abc123 becomes Bearer [redacted]. A value without a space is tested whole, so a bare
  // abc123, which is no known scheme, shows nothing but [redacted].
  if (scheme.empty() || is_auth_scheme(scheme)) return std::string(scheme) + " [redacted]";
  return "[redacted]";
}

}  // namespace

// The names stay, so the record still shows which headers were sent. A plain header keeps its
// value except for passwords inside URLs, an authorization header keeps at most its scheme, and
// all others lose the whole value.
HeaderPairs redact_request_headers(HeaderPairs headers) {
  for (auto& [name, value] : headers) {
    if (core::text::ascii_iequals(name, "authorization") || core::text::ascii_iequals(name, "proxy-authorization")) {
      value = redacted_authorization(value);
    } else if (!core::is_plain_header(name)) {
      value = "[redacted]";
    } else {
      value = core::mask_url_passwords(value, "[redacted]");  // Origin: https://user:pw@host
    }
  }
  return headers;
}

// Gives the masked list a request to `url` would carry at this moment, without sending one.
HeaderPairs Fetcher::record_request_headers(const Url& url,
                                            const std::optional<std::string>& authorization) {
  return redact_request_headers(request_headers(url, authorization));
}

asio::awaitable<SendResult> Fetcher::send_request(const Url& url,
                                                  std::optional<std::string> authorization, BodyRead read) {
  // Done before request_headers reads the jar, so that the first request to a host already carries
  // the configured cookies.
  seed_configured_cookies(url);
  std::string key = host_key(url);
  // The host's slot is waited out first and the shared rate slot reserved after it. In the other
  // order, a task held up by a slow host would use up a shared slot long before it could send.
  co_await sleep_for(pacing_.reserve_host_slot(key));
  if (limiter_) co_await sleep_for(limiter_->reserve());

  if (authorization) {
    if (auto reason = invalid_header_value_reason(*authorization)) {
      co_return SendError{FetchErrorKind::other, "bad authorization header: " + *reason, false};
    }
  }
  // Built after the waits, so that cookies other requests stored meanwhile are included.
  HeaderPairs sent = request_headers(url, authorization);

  // curl writes Host and Accept-Encoding itself.
  TransportRequest request;
  request.url = std::string(url.href_without_fragment());
  const std::uint64_t page_limit = core::page_read_limit(config_, options_.page_read_cap);
  // A cap of the caller's own wins over everything else. A robots.txt gets at least
  // kMaxRobotsBytes, even when the page limit is lower, because rules past an early cut would be
  // lost; a higher page limit applies to it too.
  const std::uint64_t limit =
      read.own_cap       ? *read.own_cap
      : read.robots_file ? std::max<std::uint64_t>(page_limit, core::robots::kMaxRobotsBytes)
                         : page_limit;
  request.max_body = limit;
  // A body announced as longer than the limit is read to the limit, as one
  // that grows past it is: what a page gives must not depend on how the
  // server frames it.
  request.keep_start = true;
  // Links to other sites are only checked: a host that does not resolve or
  // connect within the bound is taken as unreachable (and remembered so).
  if (!credentials_allowed(url)) request.connect_timeout = options_.external_connect_timeout;
  request.header_lines.reserve(sent.size());
  for (const auto& [name, value] : sent) {
    if (name == "Host" || name == "Accept-Encoding") continue;
    // curl drops a header given as "Name:"; "Name;" sends it empty.
    request.header_lines.push_back(value.empty() ? name + ";" : name + ": " + value);
  }
  // Takes over `sent`, so the header lines above must be complete by now. They carry the real
  // values, the record only the masked ones.
  HeaderPairs recorded = redact_request_headers(std::move(sent));

  TransportResponse t = co_await transport_->perform(std::move(request));
  // Only a request without any response ends here. A failure that came after the headers also sets
  // t.failure, but it is handled below as an error on a record that keeps its status and headers.
  if (!t.got_response) {
    if (t.failure) co_return std::move(*t.failure);
    co_return SendError{FetchErrorKind::other, "no response", true};
  }

  ResponseRecord r;
  r.status = t.status;
  r.status_text = std::string(reason_phrase(t.status));
  r.headers = group_headers(t.raw_headers);
  for (const auto& [n, v] : r.headers) {
    if (n == "set-cookie") r.cookies.push_back(v);
  }
  r.content_type = header_value(r.headers, "content-type");
  r.request_headers = std::move(recorded);
  // Done for every status, so a cookie set by a redirect or a 401 is in the jar before the next
  // request is built.
  if (jar_ && !r.cookies.empty()) {
    // The jar takes the bytes the server sent (the recorded headers are
    // text), so that a value goes back as it came.
    std::lock_guard lock(jar_mutex_);
    for (const auto& [n, v] : t.raw_headers) {
      if (n == "set-cookie") (void)jar_->store(v, url);
    }
  }
  r.body = std::move(t.body);
  r.size_bytes = r.body.size();
  // With a limit of 1000 and an announced size of 5000, the body holds the start that was read
  // while size_bytes says 5000. Without a larger announced size, size_bytes stays at the bytes
  // received. Neither case is marked retryable, since another request would be cut at the same
  // limit.
  if (t.cut && t.announced_size && *t.announced_size > limit) {
    // The record keeps the size the server gave, and says it.
    r.size_bytes = *t.announced_size;
    r.error = FetchError{FetchErrorKind::too_large, core::body_announced_message(*t.announced_size, limit)};
  } else if (t.cut) {
    r.error = FetchError{FetchErrorKind::too_large, core::body_cut_message(limit)};
  } else if (t.failure) {
    r.error = FetchError{t.failure->kind, t.failure->message};
    r.error_retryable = t.failure->retryable;
  }
  r.response_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(t.elapsed).count());
  co_return r;
}

// --- authentication ---

std::optional<std::string> Fetcher::cached_authorization(const Url& url) {
  // Lets later requests to an origin carry credentials at once, without a 401 round trip each.
  // Nothing is found until answer_auth_challenge has stored what the origin asked for.
  if (!config_.auth) return std::nullopt;
  const auto* creds = std::get_if<core::AuthConfig::Http>(&config_.auth->method);
  if (!creds || !credentials_allowed(url)) return std::nullopt;
  std::string key = auth_origin_key(url);
  std::lock_guard lock(credentials_mutex_);
  auto it = credentials_.find(key);
  if (it == credentials_.end()) return std::nullopt;
  if (std::holds_alternative<BasicMarker>(it->second)) {
    return basic_authorization(creds->username, creds->password);
  }
  // A reference into the shared map, so the lock stays held while the answer is computed from it.
  auto& challenge = std::get<DigestChallenge>(it->second);
  auto answer = digest_authorization(challenge, "GET", digest_request_uri(url), creds->username,
                                     creds->password);
  if (!answer) return std::nullopt;
  return std::move(*answer);
}

std::optional<std::string> Fetcher::answer_auth_challenge(
    const Url& url, const std::vector<std::string>& challenges, bool basic_sent) {
  if (!config_.auth) return std::nullopt;
  const auto* creds = std::get_if<core::AuthConfig::Http>(&config_.auth->method);
  if (!creds || !credentials_allowed(url)) return std::nullopt;
  std::string key = auth_origin_key(url);
  // Digest is looked for in all the challenges before Basic is considered, whatever order the
  // server lists them in. Once one is found this method does not fall back to Basic, which would
  // send the password merely encoded: a digest challenge that cannot be answered leaves the 401
  // standing.
  for (const auto& c : challenges) {
    if (c.size() < 6 || !core::text::ascii_iequals(std::string_view(c).substr(0, 6), "digest")) continue;
    auto challenge = parse_digest_challenge(std::string_view(c).substr(6));
    if (!challenge) return std::nullopt;
    auto answer = digest_authorization(*challenge, "GET", digest_request_uri(url),
                                       creds->username, creds->password);
    if (!answer) return std::nullopt;
    std::lock_guard lock(credentials_mutex_);
    // Stored only after it has yielded an answer, so cached_authorization does not meet a
    // challenge already known to be unusable. A newer challenge replaces the older one.
    credentials_[key] = std::move(*challenge);
    return std::move(*answer);
  }
  for (const auto& c : challenges) {
    if (c.size() < 5 || !core::text::ascii_iequals(std::string_view(c).substr(0, 5), "basic")) continue;
    // The same Basic credentials were just refused and would be refused again. Digest needs no
    // such stop, since a server may reject an old nonce and accept the same password with the new
    // one.
    if (basic_sent) return std::nullopt;
    std::lock_guard lock(credentials_mutex_);
    credentials_[key] = BasicMarker{};
    return basic_authorization(creds->username, creds->password);
  }
  return std::nullopt;
}

asio::awaitable<SendResult> Fetcher::send_with_auth(const Url& url, BodyRead read) {
  std::optional<std::string> a = cached_authorization(url);
  bool basic_sent = a && a->starts_with("Basic ");
  SendResult r = co_await send_request(url, a, read);
  auto* response = std::get_if<ResponseRecord>(&r);
  // At most one more request follows, and its result stands even if it is another 401. `response`
  // points into `r`, so it must not be used once `r` has been replaced.
  if (response && response->status == 401 && config_.auth &&
      std::holds_alternative<core::AuthConfig::Http>(config_.auth->method)) {
    auto challenges = header_values(response->headers, "www-authenticate");
    if (auto b = answer_auth_challenge(url, challenges, basic_sent)) {
      r = co_await send_request(url, std::move(*b), read);
    }
  }
  co_return r;
}

// --- retries and throttling ---

asio::awaitable<SendResult> Fetcher::send_with_retries(const Url& url, std::string key, BodyRead read) {
  // A host found unreachable earlier in the run answers every URL at once.
  if (auto known = health_.known_failure(key)) co_return std::move(*known);
  // Three separate budgets. Throttling has its fixed limit, while server errors and failed sends
  // each count against retries_5xx on their own: with a value of 2, a URL that meets both can take
  // 1 + 2 + 2 = 5 rounds, not counting throttled ones.
  std::uint32_t throttle_retries = 0, server_retries = 0, error_retries = 0;
  const std::uint32_t limit = config_.retries_5xx;
  while (true) {
    SendResult r = co_await send_with_auth(url, read);
    if (auto* response = std::get_if<ResponseRecord>(&r)) {
      // Any status counts, even a 500: this is about whether the host can be reached, not whether
      // the page is good.
      health_.answered(key);
      // Held to a minute, all any wait of the fetcher allows.
      std::optional<std::chrono::steady_clock::duration> retry_after;
      if (auto v = header_value(response->headers, "retry-after")) {
        if (auto wait = core::http::parse_retry_after(*v)) retry_after = std::min<std::chrono::milliseconds>(*wait, std::chrono::seconds(60));
      }
      // A 503 counts as throttling only with a usable Retry-After; without one it falls through to
      // the server errors and their delay.
      if (response->status == 429 || (response->status == 503 && retry_after)) {
        // Told to the pacing even when the retries are used up, so that other URLs of the host
        // slow down too. There is no sleep here: the next round waits in send_request, where it
        // reserves the host's slot.
        auto wait = pacing_.host_throttled(key, retry_after);
        if (throttle_retries >= kThrottleRetryLimit) co_return r;
        ++throttle_retries;
        core::module_log("quarnel::fetch")->debug("throttled, backing off host={} wait={}", key, ms_text(wait));
        continue;
      }
      if (response->status >= 500) {
        if (server_retries >= limit) co_return r;
        core::module_log("quarnel::fetch")->debug("{} answered {}, retrying", redact_url_credentials(url.href()),
                                                  response->status);
        // The counter is raised after the wait, so the first retry asks for the delay of attempt
        // 0.
        co_await sleep_for(retry_delay(server_retries, options_.retry_base_delay));
        ++server_retries;
        continue;
      }
      // A body that broke off or came broken after the headers: like a
      // request that got no answer, worth another one within the budget.
      if (response->error && response->error_retryable && error_retries < limit) {
        core::module_log("quarnel::fetch")->debug("{}: {}, retrying", redact_url_credentials(url.href()),
                                                  response->error->second);
        co_await sleep_for(retry_delay(error_retries, options_.retry_base_delay));
        ++error_retries;
        continue;
      }
      // Reached by any other answer below 500, a 404 included, and also by one whose body error is
      // final or out of retries.
      pacing_.host_succeeded(key);
      co_return r;
    }
    auto& error = std::get<SendError>(r);
    if (!error.retryable || error_retries >= limit) {
      // Reported only when the error is final or the budget is spent, so a failure that a retry
      // overcomes is not held against the host.
      health_.failed(key, error);
      co_return r;
    }
    core::module_log("quarnel::fetch")->debug("{}: {}, retrying", redact_url_credentials(url.href()), error.message);
    co_await sleep_for(retry_delay(error_retries, options_.retry_base_delay));
    // Another request may have found the host unreachable meanwhile.
    if (auto known = health_.known_failure(key)) co_return std::move(*known);
    ++error_retries;
  }
}

// --- redirects and the result ---

asio::awaitable<FetchResult> Fetcher::fetch_with_retries(std::string text, BodyRead read) {
  FetchResult result;
  result.url = text;
  result.final_url = text;
  auto parsed = Url::parse(trim_http_space(text));
  if (!parsed) {
    result.error = FetchError{FetchErrorKind::other,
                              "invalid url: " + std::string(core::message(parsed.error()))};
    co_return result;
  }
  Url current = std::move(*parsed);
  if ((current.scheme() != "http" && current.scheme() != "https") || !current.has_host()) {
    result.error = FetchError{FetchErrorKind::other,
                              "unsupported url scheme " + std::string(current.scheme())};
    co_return result;
  }
  // Fragments are not sent to a server, so they are dropped before URLs are compared: a redirect
  // from /a to /a#top leads to the same request and counts as a loop.
  current.set_hash("");
  result.final_url = std::string(current.href_without_fragment());
  std::unordered_set<std::string> visited{result.final_url};
  std::uint64_t total = 0;
  while (true) {
    // The key is worked out for each hop, because a redirect can lead to another host with its own
    // pacing and health.
    SendResult r = co_await send_with_retries(current, host_key(current), read);
    if (auto* error = std::get_if<SendError>(&r)) {
      // Status 0 marks that the last hop gave no answer. The redirect chain and the cookies
      // gathered so far stay, and final_url names the URL that failed.
      result.status = 0;
      result.status_text.clear();
      result.response_ms = total;
      result.error = FetchError{error->kind, error->message};
      co_return result;
    }
    auto& response = std::get<ResponseRecord>(r);
    // Adds up one response per hop: waits, and answers that were thrown away for a retry, are not
    // in the sum. Cookies are gathered over all hops in the same way, while status, headers and
    // body are those of the latest one.
    total += response.response_ms;
    for (auto& c : response.cookies) result.cookies.push_back(std::move(c));
    result.status = response.status;
    result.status_text = std::move(response.status_text);
    result.headers = std::move(response.headers);
    result.request_headers = std::move(response.request_headers);
    result.content_type = std::move(response.content_type);
    result.body = to_bytes(std::move(response.body));
    result.size_bytes = response.size_bytes;
    result.response_ms = total;
    result.error = std::move(response.error);

    auto location = is_redirect(result.status) ? header_value(result.headers, "location")
                                               : std::nullopt;
    if (!location) co_return result;
    // Recorded before the checks below, so that a redirect which is then refused still shows in
    // the chain.
    result.redirect_chain.push_back({result.final_url, result.status, *location});
    if (result.error) co_return result;
    auto next = Url::parse(trim_http_space(*location), current);
    if (!next) {
      result.error = FetchError{FetchErrorKind::other,
                                "invalid redirect location " + *location + ": " +
                                    std::string(core::message(next.error()))};
      co_return result;
    }
    if (next->scheme() != "http" && next->scheme() != "https") {
      result.error = FetchError{FetchErrorKind::other,
                                "redirect to unsupported scheme " + std::string(next->scheme())};
      co_return result;
    }
    next->set_hash("");
    std::string next_text(next->href_without_fragment());
    if (!visited.insert(next_text).second) {
      result.error = FetchError{FetchErrorKind::other, "redirect loop detected at " + next_text};
      co_return result;
    }
    // The chain already contains this hop: with max_redirects at 2 the third redirect makes 3 > 2
    // and ends the fetch, and with 0 the first one does. final_url still names the last URL that
    // answered.
    if (result.redirect_chain.size() > config_.max_redirects) {
      result.error = FetchError{FetchErrorKind::other, too_many_redirects_message(config_.max_redirects)};
      co_return result;
    }
    current = std::move(*next);
    result.final_url = std::move(next_text);
  }
}

// --- the seam ---

namespace {

// Every fetch at debug level, and why one failed at info level, so that
// `-v` shows the failures and `-vv` the whole crawl.
void log_fetch(const FetchResult& result) {
  static const auto log = core::module_log("quarnel::fetch");
  const std::string url = redact_url_credentials(result.url);
  const std::size_t hops = result.redirect_chain.size();
  const std::string redirects = hops == 0 ? std::string() : fmt::format(" after {} redirect(s)", hops);
  if (result.error) {
    log->info("{} failed{}: {} ({}), status {}", url, redirects, result.error->second,
              core::json::enum_name(result.error->first), result.status);
  } else {
    log->debug("{} {} {} in {} ms{}", url, result.status, result.status_text, result.response_ms, redirects);
  }
}

// Whether the URL is an origin's robots.txt.
bool names_robots_file(std::string_view text) {
  if (text.find("/robots.txt") == std::string_view::npos) return false;
  auto url = Url::parse(trim_http_space(text));
  return url && url->pathname() == "/robots.txt" && url->search().empty();
}

}  // namespace

asio::awaitable<FetchResult> Fetcher::fetch_url(std::string url) {
  auto self = shared_from_this();  // alive until this fetch ends, whoever lets go
  // A robots.txt (sitemap discovery reads its Sitemap lines) is read as the
  // robots rules read it.
  const bool robots_file = names_robots_file(url);
  FetchResult result = co_await fetch_with_retries(std::move(url), BodyRead{robots_file, std::nullopt});
  log_fetch(result);
  co_return result;
}

asio::awaitable<FetchResult> Fetcher::fetch_capped(std::string url, std::uint64_t max_bytes) {
  auto self = shared_from_this();
  FetchResult result = co_await fetch_with_retries(std::move(url), BodyRead{false, max_bytes});
  log_fetch(result);
  co_return result;
}

asio::awaitable<std::shared_ptr<const RobotsEntry>> Fetcher::robots_for_host(std::string origin) {
  std::shared_ptr<RobotsCell> cell;
  {
    // Held just long enough to find or create the origin's cell. The fetch itself runs under no
    // lock, so a slow origin does not hold up the others.
    std::lock_guard lock(robots_mutex_);
    auto& slot = robots_[origin];
    if (!slot) slot = std::make_shared<RobotsCell>();
    cell = slot;
  }
  while (true) {
    {
      std::unique_lock lock(cell->mutex);
      if (cell->entry) co_return cell->entry;
      if (!cell->filling) {
        cell->filling = true;
        break;
      }
    }
    // Being woken does not mean the entry is there, since the filler may have given up. The loop
    // looks again, and of several woken tasks the first to get the lock takes over the fill while
    // the others wait once more.
    co_await wait_for_fill(cell);
  }

  // This task fills the cell; if it is abandoned on the way, the guard lets
  // a waiter take over.
  struct Guard {
    std::shared_ptr<RobotsCell> cell;
    bool done = false;
    ~Guard() {
      // Runs on every way out, also when an exception passes or the suspended coroutine is
      // destroyed. Without it `filling` would stay true, and all later askers of this origin would
      // wait without end.
      if (done) return;
      std::unique_lock lock(cell->mutex);
      cell->filling = false;
      cell->wake_all(lock);
    }
  } guard{cell};

  // Goes to fetch_with_retries directly: asking robots_allowed first would wait for the very cell
  // this task is filling.
  FetchResult r = co_await fetch_with_retries(origin + "/robots.txt", BodyRead{true, std::nullopt});
  auto entry = std::make_shared<RobotsEntry>();
  // A body cut at the size limit is read as far as it came (the parser reads
  // only its start); one that broke off is no answer.
  const bool broken_off = r.error && r.error->first != core::FetchErrorKind::too_large;
  switch (core::robots::robots_standing({r.status, broken_off})) {
    case core::robots::RobotsStanding::file: {
      std::string_view body(reinterpret_cast<const char*>(r.body.data()), r.body.size());
      // The stored text is made valid UTF-8, while the parser below gets the bytes as they were
      // received.
      entry->text = to_utf8(body);
      if (options_.robots_parser) entry->rules = options_.robots_parser(body, config_.robots_user_agent);
      break;
    }
    // The entry stays as constructed, without rules and without disallow_all, which robots_allowed
    // reads as everything allowed.
    case core::robots::RobotsStanding::none: break;
    case core::robots::RobotsStanding::disallow_all:
      entry->disallow_all = true;
      // Status 0 means the request got no answer, and its error kind is passed on. With a status
      // the server did answer, and the refusal is a text that names it.
      if (r.status == 0 && r.error) {
        entry->unanswered = core::FetchError{r.error->first, "robots.txt unreachable: " + r.error->second};
      } else if (r.status != 0) {
        entry->refusal = core::robots::robots_refusal_message({r.status, broken_off});
      }
      break;
  }
  std::unique_lock lock(cell->mutex);
  cell->entry = entry;
  cell->filling = false;
  // Set before wake_all, so the guard's destructor does not reset and wake a cell that is already
  // filled.
  guard.done = true;
  cell->wake_all(lock);
  co_return entry;
}

asio::awaitable<RobotsVerdict> Fetcher::robots_allowed(std::string url) {
  auto self = shared_from_this();
  if (config_.robots == core::RobotsMode::ignore) co_return RobotsVerdict{};
  auto origin = origin_of(url);
  // A URL without an origin has no robots.txt to ask. It is let through, and the fetch itself
  // reports what is wrong with it.
  if (!origin) co_return RobotsVerdict{};
  auto entry = co_await robots_for_host(*origin);
  if (entry->disallow_all) co_return RobotsVerdict{false, entry->unanswered, entry->refusal};
  if (!entry->rules) co_return RobotsVerdict{};
  co_return RobotsVerdict{entry->rules->allowed(trim_http_space(url)), std::nullopt};
}

asio::awaitable<core::SiteFacts> Fetcher::fetch_site_facts(std::string origin) {
  auto self = shared_from_this();
  core::SiteFacts facts;
  facts.origin = origin;
  if (auto o = origin_of(origin)) {
    // Asked for even when the crawl ignores robots.txt, because the text is itself one of the
    // facts. The robots_allowed call below finds the same cell filled and sends no second request.
    auto entry = co_await robots_for_host(*o);
    facts.robots_txt = entry->text;
  }
  // llms.txt is a URL of the site like any other: one robots.txt forbids is
  // not fetched.
  if (config_.robots == core::RobotsMode::respect && !(co_await robots_allowed(origin + "/llms.txt")).allowed) {
    co_return facts;
  }
  FetchResult r = co_await fetch_with_retries(origin + "/llms.txt");
  // The status received, however the body ended: a 404 whose body broke off
  // still says the site has no llms.txt. 0 only when no answer came.
  facts.llms_txt_status = r.status;
  co_return facts;
}

asio::awaitable<RenderOutcome> NoRenderer::render(core::FetchResult&) { co_return RenderOutcome{}; }

}  // namespace quarnel::fetch
