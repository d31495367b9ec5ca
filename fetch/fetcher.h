// Fetcher: the per-crawl HTTP fetcher behind the engine's fetch seam. It
// holds the client, the default request headers, the cookie jar, the
// crawl-wide rate limiter, the per-host pacing, the robots.txt cache and
// the answered authentication challenges, and is shared by every task of
// the crawl.
//
// Layers of one fetch, outermost first: fetch_with_retries (redirects, the
// FetchResult), send_with_retries (throttling, server and transport
// retries, the latter also for bodies broken after the headers),
// send_with_auth (Basic and Digest), send_request (one GET).
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "core/config/crawl_config.h"
#include "core/config/page_read_limit.h"
#include "core/core_error.h"
#include "core/result.h"
#include "core/url/url.h"
#include "fetch/cookie_jar.h"
#include "fetch/fetch_records.h"
#include "fetch/fetch_seam.h"
#include "fetch/host_health.h"
#include "fetch/host_pacing.h"
#include "fetch/http_auth.h"
#include "fetch/rate_limiter.h"
#include "fetch/robots_rules.h"

namespace quarnel::fetch {

class HttpTransport;

using SendResult = std::variant<ResponseRecord, SendError>;

// How much of a body one request reads: by default up to the crawl's read
// limit (core/config/page_read_limit.h), however the body is framed; the
// rest is cut. A robots.txt is read as the robots rules read it: at least
// its first core::robots::kMaxRobotsBytes, whatever its length. A file with a
// cap of its own (a sitemap) is read to that cap, whatever the page limit,
// and cut there.
struct BodyRead {
  bool robots_file = false;
  std::optional<std::uint64_t> own_cap;
};

struct FetcherOptions {
  // Where persistent cookies live: the data directory's cookies.json, which
  // the crawl's start names. Without one they last as long as the fetcher.
  std::optional<std::filesystem::path> jar_path;
  // The crawled site's origins when the configuration has no start URLs
  // (a resumed crawl): credentials and configured cookies go only there.
  std::vector<std::string> site_origins;
  // Builds robots.txt rules; parse_robots_txt when absent.
  RobotsParser robots_parser;
  // First retry delay; later ones double.
  std::chrono::milliseconds retry_base_delay{250};
  // The bound on the name lookup and the connection of a request to a host
  // outside the crawled site (never above the configured time-out).
  std::chrono::milliseconds external_connect_timeout{10000};
  // The most of a body any request reads, whatever max_page_bytes says
  // (core::page_read_limit); tests make it small.
  std::uint64_t page_read_cap = core::kMaxPageReadBytes;
};

struct RobotsEntry {
  std::shared_ptr<const RobotsRules> rules;
  std::optional<std::string> text;
  bool disallow_all = false;
  std::optional<core::FetchError> unanswered;  // with disallow_all: how a request that got no answer failed
  std::optional<std::string> refusal;          // with disallow_all: the answer that kept the site out
};


// The robots.txt parser of core/robots behind the fetcher's parser seam.
std::shared_ptr<const RobotsRules> parse_robots_txt(std::string_view body, std::string_view agent);

// The URL's path, and "?query" when it has one.
std::string digest_request_uri(const core::Url& url);
// "scheme://host:port".
std::string auth_origin_key(const core::Url& url);

// The stored form of request headers: no credential survives it, and it
// leaves a stored form unchanged.
HeaderPairs redact_request_headers(HeaderPairs headers);

class Fetcher final : public FetchSeam, public std::enable_shared_from_this<Fetcher> {
 public:
  struct RobotsCell;

  // Fails (config) on a header, user agent or proxy the client cannot send,
  // and (network) when the client cannot be built.
  static core::Result<std::shared_ptr<Fetcher>, core::CoreError> create(
      const core::CrawlConfig& config, boost::asio::any_io_executor executor,
      FetcherOptions options = {});
  // Writes persistent cookies back if any changed since the last save; a
  // failure there is dropped. Destroy the fetcher once no fetch is running.
  ~Fetcher() override;

  boost::asio::awaitable<core::FetchResult> fetch_url(std::string url) override;
  boost::asio::awaitable<core::FetchResult> fetch_capped(std::string url, std::uint64_t max_bytes) override;
  boost::asio::awaitable<RobotsVerdict> robots_allowed(std::string url) override;
  boost::asio::awaitable<core::SiteFacts> fetch_site_facts(std::string origin) override;
  // Saves the cookies (save_cookies); a failure is logged.
  void fetches_ended() override;

  boost::asio::awaitable<core::FetchResult> fetch_with_retries(std::string url, BodyRead read = {});
  boost::asio::awaitable<SendResult> send_with_retries(const core::Url& url, std::string key, BodyRead read = {});
  boost::asio::awaitable<SendResult> send_with_auth(const core::Url& url, BodyRead read = {});
  boost::asio::awaitable<SendResult> send_request(const core::Url& url,
                                                  std::optional<std::string> authorization, BodyRead read = {});
  boost::asio::awaitable<std::shared_ptr<const RobotsEntry>> robots_for_host(std::string origin);

  // The headers of a request to `url` as sent, credentials in clear.
  HeaderPairs request_headers(const core::Url& url,
                              const std::optional<std::string>& authorization);
  // What the request record says was sent: the values of all but the plain
  // headers (core::is_plain_header) as "[redacted]", Authorization and
  // Proxy-Authorization as "{scheme} [redacted]" when they open with a
  // known scheme word, else "[redacted]" too.
  HeaderPairs record_request_headers(const core::Url& url,
                                     const std::optional<std::string>& authorization);
  void seed_configured_cookies(const core::Url& url);
  std::optional<std::string> cached_authorization(const core::Url& url);
  std::optional<std::string> answer_auth_challenge(const core::Url& url,
                                                   const std::vector<std::string>& challenges,
                                                   bool basic_sent);
  // Whether credentials and configured cookies may go to `url`: the start
  // URLs' hosts, their subdomains when the crawl takes subdomains, and the
  // CDN domains; nothing without a start URL or site origin.
  bool credentials_allowed(const core::Url& url) const;

  // Brings the persistent cookies this fetcher changed since the jar was
  // read or last saved into the jar file, under its lock (another crawl's
  // cookies stay); nothing is written when none changed. Blocking. A run's
  // end calls it (fetches_ended), so that the jar is saved while the
  // program still waits for the crawl, not whenever the fetcher goes.
  core::Result<void, core::CoreError> save_cookies();

  const core::CrawlConfig& config() const { return config_; }
  const HeaderPairs& default_request_headers() const { return default_request_headers_; }
  HostPacing& host_pacing() { return pacing_; }
  HostHealth& host_health() { return health_; }
  const RateLimiter* rate_limiter() const { return limiter_.get(); }
  const std::optional<std::filesystem::path>& jar_path() const { return jar_path_; }
  const std::string& proxy() const { return proxy_; }
  // A copy of the jar (empty when cookies are off).
  std::optional<CookieJar> cookie_jar() const;

 private:
  struct SiteHost {
    std::string host;
    bool subdomains = false;
  };

  Fetcher() = default;
  boost::asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration d);
  std::optional<std::string> http_credentials_answer(const core::Url& url,
                                                     const std::string& key);

  core::CrawlConfig config_;
  FetcherOptions options_;
  boost::asio::any_io_executor executor_;
  std::unique_ptr<HttpTransport> transport_;
  HeaderPairs default_request_headers_;
  // Names (lower case) of the configured headers beyond user-agent and
  // accept: like credentials, sent to the crawled site only.
  std::vector<std::string> site_only_headers_;
  std::string proxy_;
  std::optional<std::filesystem::path> jar_path_;
  // The jar as the file held it when it was last read or saved: a save
  // brings in only what changed since.
  std::optional<CookieJar> loaded_jar_;
  // A jar file was read, or saved since: a jar unchanged since then needs
  // no save (without one, the first save writes the file all the same).
  bool jar_file_current_ = false;
  mutable std::mutex jar_mutex_;
  std::optional<CookieJar> jar_;
  std::unique_ptr<RateLimiter> limiter_;
  HostPacing pacing_;
  HostHealth health_;
  std::vector<SiteHost> site_hosts_;

  std::mutex seeded_mutex_;
  std::unordered_set<std::string> seeded_hosts_;

  struct BasicMarker {};
  std::mutex credentials_mutex_;
  std::unordered_map<std::string, std::variant<BasicMarker, DigestChallenge>> credentials_;

  std::mutex robots_mutex_;
  std::unordered_map<std::string, std::shared_ptr<RobotsCell>> robots_;
};

}  // namespace quarnel::fetch
