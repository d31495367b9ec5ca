#include "core/url_utils/url_utils.h"

#include <algorithm>

#include <unordered_set>

#include <re2/re2.h>

#include "core/config/normalize_url.h"
#include "core/encoding/encoder.h"
#include "core/text/ascii.h"
#include "core/text/pattern_cache.h"
#include "core/text/unicode.h"
#include "core/url/query_encoding.h"

namespace quarnel::core::url_utils {
namespace {

constexpr std::string_view kBadRewritePattern = "invalid url_rewrite regex: ";

// The http(s) URL a text reads as, or null; valid until the calling thread's
// next call. The scope tests of one URL come one after another (is the URL
// internal, may it be crawled under the internal filter, under the crawl's
// own rules), so each thread keeps the last URL it read and those tests read
// it once.
const Url* parse_http(std::string_view text) {
  struct Last {
    std::string text;
    std::optional<Url> url;
    bool valid = false;
  };
  thread_local Last last;
  text = text::trim_white_space(text);
  if (last.valid && last.text == text) return last.url ? &*last.url : nullptr;
  last.valid = false;
  last.text.assign(text);
  auto url = Url::parse(text);
  if (url && (url->scheme() == "http" || url->scheme() == "https")) {
    last.url = std::move(*url);
  } else {
    last.url.reset();
  }
  last.valid = true;
  return last.url ? &*last.url : nullptr;
}

// What the site and folder tests need of each start URL.
struct StartSite {
  std::optional<std::string> host;
  std::optional<std::string> key;
  std::string folder;
};

}  // namespace

struct StartScope {
  // The distinct sites of the start URLs with their folders, for the folder
  // rule: a list of a million URLs on one site keeps a handful.
  std::vector<std::optional<StartSite>> sites;
  std::vector<std::string> keys;  // the distinct site keys, for the internal test
  // The list it was read from: its length and ends.
  std::size_t size = 0;
  std::string first, last;
  bool read_from(const std::vector<std::string>& list) const {
    return size == list.size() && (list.empty() || (first == list.front() && last == list.back()));
  }
};

namespace {

StartScope read_start_scope(const std::vector<std::string>& list) {
  StartScope scope;
  scope.size = list.size();
  if (!list.empty()) {
    scope.first = list.front();
    scope.last = list.back();
  }
  std::unordered_set<std::string> seen;
  std::unordered_set<std::string> seen_sites;
  for (const auto& text : list) {
    auto start = parse_user_url(text);
    if (!start) continue;  // a start URL that does not parse places no folder
    StartSite site{host_of(*start), site_key(*start), start_folder(start->pathname())};
    if (site.key && seen.insert(*site.key).second) scope.keys.push_back(*site.key);
    std::string whole;
    for (const auto* part : {&site.host, &site.key}) whole += (*part ? "+" + **part : std::string("-")) + '\n';
    whole += site.folder;
    if (seen_sites.insert(std::move(whole)).second) scope.sites.push_back(std::move(site));
  }
  return scope;
}

const StartScope& start_scope(const CrawlConfig& config) { return config.start_scope.get(config.start_urls); }

// A cdn_domains entry reduced to a bare domain: no scheme, path, "*."
// prefixes or outer dots.
std::string cdn_domain(std::string_view entry) {
  std::string domain = text::ascii_lower(entry);
  if (size_t scheme = domain.rfind("://"); scheme != std::string::npos) {
    domain.erase(0, scheme + 3);
  }
  if (size_t slash = domain.find('/'); slash != std::string::npos) domain.resize(slash);
  std::string_view d = domain;
  while (d.starts_with("*.")) d.remove_prefix(2);
  while (d.starts_with('.')) d.remove_prefix(1);
  while (d.ends_with('.')) d.remove_suffix(1);
  return std::string(d);
}

std::string_view without_www(std::string_view host) {
  if (host.starts_with("www.")) host.remove_prefix(4);
  return host;
}

bool has_host_text(const Url& url) {
  return url.has_host() && !url.hostname().empty();
}

// Whole-text matches; patterns that do not compile are skipped.
bool matches_any(std::string_view text, const std::vector<std::string>& patterns) {
  for (const auto& pattern : patterns) {
    auto compiled = text::compile_cached_pattern(pattern, true);
    if (!compiled) continue;
    if (RE2::PartialMatch(text, *compiled)) return true;
  }
  return false;
}

size_t query_piece_count(std::string_view query) {
  size_t count = 0;
  size_t start = 0;
  for (;;) {
    size_t amp = query.find('&', start);
    size_t end = amp == std::string_view::npos ? query.size() : amp;
    if (end > start) ++count;
    if (amp == std::string_view::npos) return count;
    start = amp + 1;
  }
}

// The start-folder rule of site crawls: a URL on the site of a start URL
// must lie in that start URL's folder (or its subdomain, when subdomains
// are crawled).
bool inside_start_folders(const Url& url, const CrawlConfig& config) {
  auto host = host_of(url);
  auto key = site_key(url);
  if (!host || !key) return true;
  bool excluded = false;
  for (const auto& start : start_scope(config).sites) {
    if (!start || !start->host || !start->key) continue;
    if (!same_site(*key, *start->key, config.crawl_subdomains)) continue;
    const std::string& folder = start->folder;
    if (config.crawl_subdomains && without_www(*host) != without_www(*start->host)) return true;
    std::string_view path = url.pathname();
    if (path.starts_with(folder)) return true;
    if (folder.size() > 1) {
      std::string_view bare = folder;
      while (bare.ends_with('/')) bare.remove_suffix(1);
      if (path == bare) return true;
    }
    excluded = true;
  }
  return !excluded;
}

}  // namespace

Result<std::optional<std::string>, CoreError> normalize_url(std::optional<std::string_view> base,
                                                            std::string_view url,
                                                            const CrawlConfig& config) {
  auto result = normalize_url_with_rules(base, url, config);
  if (result) return std::move(*result);
  std::string& message = result.error();
  // A rewrite pattern that does not compile is the one configuration error;
  // everything else is a URL that does not parse.
  if (message.starts_with(kBadRewritePattern)) return fail(CoreError::config(std::move(message)));
  return fail(CoreError::invalid_url(std::move(message)));
}

bool is_internal_url(std::string_view text, const CrawlConfig& config) {
  const Url* url = parse_http(text);
  if (!url) return false;
  auto host = host_of(*url);
  if (!host) return false;
  for (const auto& entry : config.cdn_domains) {
    std::string domain = cdn_domain(entry);
    if (domain.empty()) continue;
    if (*host == domain ||
        (host->size() > domain.size() && host->ends_with(domain) &&
         (*host)[host->size() - domain.size() - 1] == '.')) {
      return true;
    }
  }
  auto key = site_key(*url);
  if (!key) return false;
  for (const std::string& start : start_scope(config).keys) {
    if (same_site(*key, start, config.crawl_subdomains)) return true;
  }
  return false;
}

bool should_crawl_url(std::string_view text, const CrawlConfig& config) {
  std::string_view trimmed = text::trim_white_space(text);
  if (config.max_url_length != 0 && trimmed.size() > config.max_url_length) return false;
  const Url* url = parse_http(trimmed);
  if (!url) return false;
  if (url->has_query() && config.max_query_strings &&
      query_piece_count(url->query()) > *config.max_query_strings) {
    return false;
  }
  if (!config.include.empty() && !matches_any(trimmed, config.include)) return false;
  if (matches_any(trimmed, config.exclude)) return false;
  if (config.mode == CrawlMode::site && !config.crawl_outside_start_folder) {
    return inside_start_folders(*url, config);
  }
  return true;
}

std::optional<Url> parse_user_url(std::string_view text) {
  std::string_view trimmed = text::trim_white_space(text);
  auto url = Url::parse(trimmed);
  if (url && has_host_text(*url)) return std::move(*url);
  if (trimmed.empty() || trimmed.find("://") != std::string_view::npos ||
      trimmed.starts_with("//")) {
    return std::nullopt;
  }
  auto guessed = Url::parse("http://" + std::string(trimmed));
  if (!guessed) return std::nullopt;
  return std::move(*guessed);
}

namespace {

// Whether `after` (the text after a host's ":") is a port: digits up to the
// path, query, fragment or end ("8080/x"); "1@host:80/" is no port.
bool is_port_text(std::string_view after) {
  const std::string_view port = after.substr(0, after.find_first_of("/?#"));
  return !port.empty() && std::all_of(port.begin(), port.end(), [](char c) { return text::is_ascii_digit(c); });
}

// The scheme a typed text starts with: the text before "://", or before a
// ":" that no port follows ("mailto:", "mailto:1@shop.test", but not
// "shop.test:8080").
std::optional<std::string_view> typed_scheme(std::string_view text) {
  if (const std::size_t separator = text.find("://"); separator != std::string_view::npos) {
    return text.substr(0, separator);
  }
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  if (is_port_text(text.substr(colon + 1))) return std::nullopt;
  const std::string_view name = text.substr(0, colon);
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(name.front())) return std::nullopt;
  for (char c : name) {
    if (!letter(c) && !text::is_ascii_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return name;
}

}  // namespace

Result<std::string, std::string> start_url_as_typed(std::string_view text) {
  const std::string trimmed(text::trim_white_space(text));
  if (trimmed.empty()) return fail(std::string("empty URL"));
  const auto scheme = typed_scheme(trimmed);
  // "//shop.test/" names the host already: only the scheme goes in front.
  if (!scheme) return (trimmed.starts_with("//") ? "https:" : "https://") + trimmed;
  const std::string lower = text::ascii_lower(*scheme);
  if ((lower != "http" && lower != "https") || trimmed.find("://") == std::string::npos) {
    return fail("'" + trimmed + "' is not an http(s) URL");
  }
  return trimmed;
}

std::string url_key(std::string_view url, const CrawlConfig& config) {
  auto normalized = normalize_url(std::nullopt, url, config);
  if (normalized && *normalized) return std::move(**normalized);
  return std::string(text::trim_white_space(url));
}

std::vector<std::string> typed_url_keys(std::string_view url, const CrawlConfig& config) {
  std::vector<std::string> keys{url_key(url, config)};
  const std::string_view trimmed = text::trim_white_space(url);
  const std::size_t mark = trimmed.find_first_of("?#");
  if (mark == std::string_view::npos || trimmed[mark] == '#') return keys;
  const std::string_view query = trimmed.substr(mark + 1, trimmed.find('#', mark) - mark - 1);
  // The query's characters beyond ASCII, whole: no byte of a UTF-8
  // sequence is ASCII.
  std::string wide;
  for (char c : query) {
    if (static_cast<unsigned char>(c) >= 0x80) wide += c;
  }
  if (wide.empty()) return keys;
  for (int n = 0; n < kEncodingCount; ++n) {
    const auto encoding = static_cast<Encoding>(n);
    if (encoding == Encoding::kUtf8 || url_query_encoding(encoding) != encoding || !has_legacy_encoder(encoding)) {
      continue;
    }
    // Only an encoding that writes every character: a page in another one
    // links the text as "&#N;" escapes, which nobody types.
    if (encode_html_errors(wide, encoding).find('&') != std::string::npos) continue;
    std::string key = url_key(with_query_in_document_encoding(trimmed, encoding), config);
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
  }
  return keys;
}

bool same_site_urls(std::string_view a, std::string_view b) {
  const auto first = parse_user_url(a);
  const auto second = parse_user_url(b);
  // Nothing tells two texts without a host apart but their letters.
  if (!first && !second) return text::trim_white_space(a) == text::trim_white_space(b);
  if (!first || !second) return false;
  const auto first_key = site_key(*first);
  const auto second_key = site_key(*second);
  return first_key && second_key && same_site(*first_key, *second_key, false);
}

std::optional<std::string> url_origin(std::string_view text) {
  auto url = Url::parse(text::trim_white_space(text));
  if (!url || !has_host_text(*url)) return std::nullopt;
  std::string origin(url->scheme());
  origin += "://";
  origin += url->hostname();
  if (!url->port().empty()) {
    origin += ':';
    origin += url->port();
  }
  return origin;
}

std::string start_folder(std::string_view path) {
  if (path.empty()) return "/";
  if (path.ends_with('/')) return std::string(path);
  size_t slash = path.rfind('/');
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last.find('.') != std::string_view::npos) {
    return slash == std::string_view::npos ? "/" : std::string(path.substr(0, slash + 1));
  }
  return std::string(path) + "/";
}

}  // namespace quarnel::core::url_utils

namespace quarnel::core {

StartScopeCell& StartScopeCell::operator=(const StartScopeCell&) {
  std::lock_guard lock(mutex_);
  ready_.store(nullptr, std::memory_order_release);
  scopes_.clear();
  return *this;
}

StartScopeCell::StartScopeCell() = default;
StartScopeCell::StartScopeCell(const StartScopeCell&) {}
StartScopeCell::~StartScopeCell() = default;

const url_utils::StartScope& StartScopeCell::get(const std::vector<std::string>& start_urls) const {
  const url_utils::StartScope* ready = ready_.load(std::memory_order_acquire);
  if (ready && ready->read_from(start_urls)) return *ready;
  std::lock_guard lock(mutex_);
  ready = ready_.load(std::memory_order_acquire);
  if (ready && ready->read_from(start_urls)) return *ready;
  scopes_.push_back(std::make_unique<const url_utils::StartScope>(url_utils::read_start_scope(start_urls)));
  ready_.store(scopes_.back().get(), std::memory_order_release);
  return *scopes_.back();
}

}  // namespace quarnel::core
