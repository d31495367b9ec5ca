// The link filter: for every URL the engine is about to queue, whether it is
// followed, followed only to read its links, or skipped with a fixed reason.
// Built once per job from the engine's options and seeds; afterwards only
// its allowed hosts and root folders grow (a seed that redirects adds its
// target), each behind its own reader-writer lock, so every worker may call
// it at once and no call holds both locks.
#pragma once

#include <re2/re2.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_error.h"
#include "core/result.h"
#include "core/url/url.h"
#include "mirror/options.h"

namespace quarnel::mirror {

// The reasons of a skip, exactly as users see them.
namespace reason {
inline constexpr std::string_view kUnsupportedScheme = "unsupported scheme";
inline constexpr std::string_view kExcludedDomain = "excluded domain";
inline constexpr std::string_view kDomainNotAllowed = "domain not in the allowed list";
inline constexpr std::string_view kDifferentHost = "different host (span_hosts is off)";
inline constexpr std::string_view kMatchesRejectRegex = "matches reject_regex";
inline constexpr std::string_view kNoAcceptRegexMatch = "does not match accept_regex";
inline constexpr std::string_view kAbsoluteLink = "absolute link (relative_only)";
inline constexpr std::string_view kOutsideParent = "outside the parent directory (no_parent)";
inline constexpr std::string_view kDirectoryNotIncluded = "directory not included";
inline constexpr std::string_view kDirectoryExcluded = "directory excluded";
inline constexpr std::string_view kMatchesRejectList = "matches reject list";
inline constexpr std::string_view kNotInAcceptList = "not in accept list";
}  // namespace reason

struct LinkDecision {
  enum class Kind : std::uint8_t { follow, traversal_only, skip };
  Kind kind = Kind::follow;
  std::string_view reason;  // one of the reason texts when skipped

  static LinkDecision follow() { return {Kind::follow, {}}; }
  static LinkDecision traversal_only() { return {Kind::traversal_only, {}}; }
  static LinkDecision skip(std::string_view why) { return {Kind::skip, why}; }
  friend bool operator==(const LinkDecision&, const LinkDecision&) = default;
};

using Regex = std::shared_ptr<const RE2>;

class LinkFilter {
 public:
  // From the engine's copy of the options and the parsed seeds. Fails with a
  // configuration error when accept_regex (tried first) or reject_regex
  // does not compile.
  static core::Result<LinkFilter, core::CoreError> create(const MirrorOptions& options,
                                                          const std::vector<core::Url>& seeds);

  LinkDecision check_link(const core::Url& url, bool requisite, bool seed, bool relative) const;
  // Allows the URL's host and records its folder as a root.
  void add_root(const core::Url& url) const;
  // Judges the file name of a saved page's local path (its query cut off).
  bool file_name_allowed(std::string_view name) const;

  bool name_matches_list(const std::vector<std::string>& patterns, std::string_view name) const;
  bool directory_matches(const std::vector<std::string>& patterns,
                         std::string_view directory) const;

  const std::vector<std::string>& accept() const { return accept_; }
  const std::vector<std::string>& reject() const { return reject_; }
  const std::vector<std::string>& include_directories() const { return include_directories_; }
  const std::vector<std::string>& exclude_directories() const { return exclude_directories_; }
  bool has_allowed_host(std::string_view host_key) const;
  std::vector<std::string> roots_of(std::string_view host_key) const;

 private:
  LinkFilter() : grown_(std::make_unique<Grown>()) {}

  struct Grown {
    mutable std::shared_mutex hosts_lock;
    std::set<std::string, std::less<>> allowed_hosts;
    mutable std::shared_mutex roots_lock;
    std::map<std::string, std::vector<std::string>, std::less<>> roots;
  };

  std::vector<std::string> domains_;
  std::vector<std::string> exclude_domains_;
  std::vector<std::string> include_directories_;
  std::vector<std::string> exclude_directories_;
  std::vector<std::string> accept_;
  std::vector<std::string> reject_;
  Regex accept_regex_;
  Regex reject_regex_;
  bool span_hosts_ = false;
  bool no_parent_ = false;
  bool ignore_case_ = false;
  bool relative_only_ = false;
  bool recursive_ = false;
  std::unique_ptr<Grown> grown_;
};

// The URL's host as serialized, ASCII-lowercased; "" without a host.
std::string host_text(const core::Url& url);
// The host text, then ':' and the port when it is not the scheme's default.
std::string host_key(const core::Url& url);
// The path before its last '/': /a/b for /a/b/c.html and for /a/b/.
std::string_view url_directory(std::string_view path);

bool domain_matches(std::string_view host, std::string_view entry);
bool looks_like_html_name(std::string_view name);
std::string normalize_directory_pattern(std::string_view text);

// None for no pattern; a configuration error "invalid regex <quoted>: <why>".
core::Result<Regex, core::CoreError> compile_optional_regex(const std::optional<std::string>& text,
                                                            bool ignore_case);

// A start URL; without "://" it is taken as http. Fails with an invalid-URL
// error "<trimmed text>: <reason>".
core::Result<core::Url, core::CoreError> parse_seed_url(std::string_view text);
core::Result<std::vector<core::Url>, core::CoreError> parse_seed_urls(
    const std::vector<std::string>& texts);

// The set-up errors of the engine's HTTP client, with the filter's.
core::CoreError invalid_proxy_error(std::string_view proxy, std::string_view reason);
core::CoreError http_client_error(std::string_view reason);

}  // namespace quarnel::mirror
