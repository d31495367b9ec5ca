// CrawlConfig: the complete description of one crawl. It travels as JSON
// (profiles, schedules and desktop settings in the pretty form, the crawl
// file's stored copy in the compact form, MCP tools as parsed values) and
// every place uses the one form: all 50 keys always written in declaration
// order, nulls included; absent keys read from the defaults below, which
// are the member initialisers and nothing else.
//
// The record imposes no range rule: threads 0, an empty user agent or an
// include pattern that does not compile are all read and written back as
// they are; validity is for the editors and the consumers.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/config/auth_config.h"
#include "core/config/crawl_enums.h"
#include "core/config/custom_extractor.h"
#include "core/config/custom_search.h"
#include "core/config/thresholds.h"
#include "core/config/url_rewrite.h"
#include "core/json/json.h"
#include "core/result.h"

namespace quarnel::core {

// The program's version text, e.g. "1.0.2".
std::string_view program_version();

// "Mozilla/5.0 (compatible; Quarnel/<version>; +https://<host>)", with the
// host a build setting.
std::string default_user_agent();

// The most crawl workers one run starts: past the blocking pool's 512 threads
// more workers only wait, each one a wake-up when any page ends.
inline constexpr std::uint64_t kMaxCrawlThreads = 512;

namespace url_utils {
struct StartScope;
}

// What the scope tests need of a configuration's start URLs (their distinct
// sites and folders, core/url_utils), read from them once, at the first
// test, and kept with the configuration: a crawl asks about them for every
// link of every page, and a list crawl may start at a million URLs. A copy
// or an assignment reads its own; start URLs changed afterwards are read
// again when their count or either end differs (a change in the middle
// alone is not seen: no configuration is changed under a crawl using it).
class StartScopeCell {
 public:
  StartScopeCell();
  StartScopeCell(const StartScopeCell&);
  StartScopeCell& operator=(const StartScopeCell&);
  ~StartScopeCell();
  // Derived from the start URLs, so never a difference of its own.
  friend bool operator==(const StartScopeCell&, const StartScopeCell&) { return true; }

  const url_utils::StartScope& get(const std::vector<std::string>& start_urls) const;

 private:
  mutable std::mutex mutex_;
  mutable std::atomic<const url_utils::StartScope*> ready_{nullptr};  // the newest of scopes_
  // Every one read, kept while the configuration lives: a caller may still
  // hold one that a later change of the list replaced.
  mutable std::vector<std::unique_ptr<const url_utils::StartScope>> scopes_;  // under mutex_
};

struct CrawlConfig {
  CrawlMode mode = CrawlMode::site;
  // Where the crawl starts; in list mode the URLs to crawl.
  std::vector<std::string> start_urls;
  std::optional<std::uint64_t> max_urls;  // absent: no limit; 0 is a value
  std::optional<std::uint32_t> max_depth;
  std::uint32_t max_redirects = 10;
  std::uint64_t max_url_length = 2000;  // characters
  std::uint64_t max_page_bytes = 50 * 1048576;
  std::uint64_t max_links_per_page = 10000;
  std::optional<std::uint32_t> max_query_strings;

  // Scope.
  bool crawl_subdomains = false;
  bool crawl_outside_start_folder = false;
  bool check_outside_start_folder = false;
  bool follow_internal_nofollow = false;
  bool follow_external_nofollow = false;
  std::vector<std::string> cdn_domains;  // hosts treated as internal
  // Regular expressions on the full URL; include is applied before exclude,
  // and an empty include list restricts nothing.
  std::vector<std::string> include;
  std::vector<std::string> exclude;

  // Resources and link types followed.
  bool crawl_images = true;
  bool crawl_css = true;
  bool crawl_js = true;
  bool crawl_media = false;
  bool crawl_canonicals = false;
  bool crawl_pagination = true;
  bool crawl_hreflang = false;
  bool crawl_amp = false;
  bool crawl_sitemaps = false;
  bool store_html = false;

  RobotsMode robots = RobotsMode::respect;
  std::string user_agent = default_user_agent();
  std::string robots_user_agent = "Quarnel";  // chooses the robots.txt group

  // Network.
  std::uint64_t threads = 4;      // also the browser tab count, held to 1..16
  std::optional<double> max_rps;  // a non-finite value is written as null
  std::uint64_t timeout_secs = 30;
  std::uint32_t retries_5xx = 1;
  std::optional<std::string> proxy;                          // a URL with its scheme
  std::vector<std::pair<std::string, std::string>> headers;  // sent in order
  CookieMode cookies = CookieMode::session;
  std::optional<AuthConfig> auth;
  UrlRewrite url_rewrite;

  // Rendering and measuring; measuring takes effect only with java_script.
  RenderMode render = RenderMode::text_only;
  bool measure_performance = true;
  PerformanceProfile performance_profile = PerformanceProfile::desktop;
  bool accessibility_checks = false;

  Thresholds thresholds;
  std::vector<CustomSearch> custom_searches;
  std::vector<CustomExtractor> custom_extractors;
  std::vector<CustomScript> custom_scripts;
  // Pages whose URLs match are hidden from the findings.
  std::vector<std::string> issue_exclude_url_patterns = {"/wp-admin/", "/wp-login.php"};
  // The main content for word counts, readability and duplicates; an empty
  // include list means the whole body.
  std::vector<std::string> content_include_selectors;
  std::vector<std::string> content_exclude_selectors = {"nav", "footer"};

  // Keys a newer version wrote into a kept configuration (a schedule's, the
  // desktop's default), written back only into the file they came from.
  json::Object unknown_keys{};

  // Not part of the record: start_urls read for the scope tests.
  StartScopeCell start_scope;

  friend bool operator==(const CrawlConfig&, const CrawlConfig&) = default;
};

// The built-in defaults (a new profile, a settings reset, absent keys).
CrawlConfig default_crawl_config();

// An independent duplicate; every holder that needs a configuration of its
// own takes one.
CrawlConfig clone(const CrawlConfig& config);

Result<CrawlConfig, json::ReadError> read_crawl_config(std::string_view text);
// From an already parsed value (tool arguments): errors carry no position.
Result<CrawlConfig, json::ReadError> read_crawl_config_value(const json::Value& value);

// Appends the JSON text; compact for the crawl file, pretty for files.
// Refused (json::kNonFiniteNumber) when a float that has no null, the
// near-duplicate similarity, is not finite: the text would not read back.
Result<void, std::string> write_crawl_config(const CrawlConfig& config, std::string& out,
                                             json::Form form = json::Form::compact);
void write_crawl_config(json::Writer& out, const CrawlConfig& config);
// The written form as a parsed object, keys in declaration order.
json::Object crawl_config_to_object(const CrawlConfig& config);

}  // namespace quarnel::core

namespace quarnel::core::json {

template <>
struct JsonRecord<CrawlConfig> {
  static constexpr FloatStyle float_style = FloatStyle::config;
  static constexpr auto unknown_members = &CrawlConfig::unknown_keys;
  static constexpr bool unknown_members_in_files_only = true;
  static RecordDesc<CrawlConfig> describe();
};

}  // namespace quarnel::core::json
