/*
 * Decides which links a mirror run follows, skips or only passes through. LinkFilter::create turns
 * the options into split lists, normalized directories and compiled regexes, then registers the
 * start URLs. check_link applies these rules in a fixed order, and the first one that refuses
 * gives the reason. The allowed hosts and root directories can still grow later through add_root,
 * so they sit behind `grown_` with a reader-writer lock for each.
 */
#include "mirror/filter.h"

#include <mutex>

#include "core/text/ascii.h"
#include "core/text/quoted.h"
#include "core/text/unicode.h"
#include "core/url_utils/url_utils.h"
#include "mirror/glob_match.h"
#include "mirror/links.h"

namespace quarnel::mirror {

namespace {

// Decides how name_matches_list reads an entry: "*.jpg" is a glob for the whole name, while "jpg"
// is a plain suffix.
bool is_wildcard(std::string_view pattern) {
  return pattern.find_first_of("*?[") != std::string_view::npos;
}

// Each entry may itself be a comma-separated list: "jpg, ,png" gives "jpg" and "png". Empty pieces
// must be dropped, because name_matches_list would take an empty pattern as a suffix of every
// name.
std::vector<std::string> split_patterns(const std::vector<std::string>& entries) {
  std::vector<std::string> out;
  for (const std::string& entry : entries) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = entry.find(',', start);
      const std::string_view piece = core::text::trim_white_space(std::string_view(entry).substr(
          start, comma == std::string::npos ? std::string::npos : comma - start));
      if (!piece.empty()) out.emplace_back(piece);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return out;
}

std::string_view file_name_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The match is unanchored, so a pattern may hit anywhere in the text. The regex must not be null;
// check_link tests the pointer first.
bool searches(const Regex& regex, std::string_view text) {
  return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *regex);
}

}  // namespace

std::string host_text(const core::Url& url) {
  if (!url.has_host()) return {};
  return core::text::ascii_lower(url.hostname());
}

// The port is part of the key, so "example.com:8080" and "example.com" are different hosts for the
// allowed hosts and the roots. The domain lists use host_text instead and ignore the port.
std::string host_key(const core::Url& url) {
  std::string key = host_text(url);
  if (const std::string_view port = url.port(); !port.empty()) {
    key += ':';
    key += port;
  }
  return key;
}

// Drops the last slash and what follows: "/docs/a.html" and "/docs/" both give "/docs", and
// "/a.html" gives an empty string.
std::string_view url_directory(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

bool domain_matches(std::string_view host, std::string_view entry) {
  std::string_view trimmed = core::text::trim_white_space(entry);
  while (!trimmed.empty() && trimmed.front() == '.') trimmed.remove_prefix(1);
  if (trimmed.empty()) return false;
  const std::string domain = core::text::ascii_lower(trimmed);
  if (host == domain) return true;
  return host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

bool looks_like_html_name(std::string_view name) {
  const std::string lowered = core::text::ascii_lower(name);
  const std::size_t dot = lowered.rfind('.');
  // A name without an extension counts as a page, as in "/about".
  if (dot == std::string::npos) return true;
  const std::string_view extension = std::string_view(lowered).substr(dot + 1);
  for (std::string_view html :
       {"htm", "html", "xhtml", "shtml", "php", "asp", "aspx", "jsp", "cgi", "pl"}) {
    if (extension == html) return true;
  }
  return false;
}

// "docs/" and "/docs" both become "/docs", the form url_directory returns. Text that is blank or
// only slashes becomes "/".
std::string normalize_directory_pattern(std::string_view text) {
  std::string_view trimmed = core::text::trim_white_space(text);
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  if (trimmed.empty()) return "/";
  if (trimmed.front() == '/') return std::string(trimmed);
  return "/" + std::string(trimmed);
}

core::Result<Regex, core::CoreError> compile_optional_regex(const std::optional<std::string>& text,
                                                            bool ignore_case) {
  // A null Regex is a success that means no pattern was given; check_link skips the test for it.
  if (!text) return Regex();
  RE2::Options options;
  options.set_case_sensitive(!ignore_case);
  options.set_log_errors(false);
  auto regex = std::make_shared<const RE2>(*text, options);
  // RE2 reports a bad pattern through ok() and does not throw, so this must be tested before the
  // regex is handed out.
  if (!regex->ok()) {
    return core::fail(core::CoreError::config("invalid regex " + core::text::quoted_form(*text) +
                                              ": " + regex->error()));
  }
  return Regex(std::move(regex));
}

core::Result<core::Url, core::CoreError> parse_seed_url(std::string_view text) {
  const std::string_view trimmed = core::text::trim_white_space(text);
  // Read as every front end reads a typed start URL: a text that rule
  // refuses is refused with its message, never given a scheme of its own.
  auto typed = core::url_utils::start_url_as_typed(trimmed);
  if (!typed) return core::fail(core::CoreError::invalid_url(std::move(typed).error()));
  auto parsed = core::Url::parse(*typed);
  if (!parsed) {
    return core::fail(core::CoreError::invalid_url(std::string(trimmed) + ": " +
                                                   std::string(core::message(parsed.error()))));
  }
  return std::move(*parsed);
}

// The first text that fails ends the whole call with its error, so a caller never gets a partial
// list. The order of the texts is kept.
core::Result<std::vector<core::Url>, core::CoreError> parse_seed_urls(
    const std::vector<std::string>& texts) {
  std::vector<core::Url> seeds;
  seeds.reserve(texts.size());
  for (const std::string& text : texts) {
    auto seed = parse_seed_url(text);
    if (!seed) return core::fail(std::move(seed).error());
    seeds.push_back(std::move(*seed));
  }
  return seeds;
}

core::CoreError invalid_proxy_error(std::string_view proxy, std::string_view reason) {
  return core::CoreError::config("invalid proxy " + std::string(proxy) + ": " +
                                 std::string(reason));
}

core::CoreError http_client_error(std::string_view reason) {
  return core::CoreError::config("cannot build HTTP client: " + std::string(reason));
}

core::Result<LinkFilter, core::CoreError> LinkFilter::create(const MirrorOptions& options,
                                                             const std::vector<core::Url>& seeds) {
  LinkFilter filter;
  // Domains are stored as given, since domain_matches trims and lowers each entry when it
  // compares.
  filter.domains_ = options.domains;
  filter.exclude_domains_ = options.exclude_domains;
  for (const std::string& entry : options.include_directories) {
    filter.include_directories_.push_back(normalize_directory_pattern(entry));
  }
  for (const std::string& entry : options.exclude_directories) {
    filter.exclude_directories_.push_back(normalize_directory_pattern(entry));
  }
  filter.accept_ = split_patterns(options.accept);
  filter.reject_ = split_patterns(options.reject);
  // The regexes are not split at commas as the name lists are, because a comma can belong to an
  // expression such as "a{2,3}".
  auto accept = compile_optional_regex(options.accept_regex, options.ignore_case);
  if (!accept) return core::fail(std::move(accept).error());
  auto reject = compile_optional_regex(options.reject_regex, options.ignore_case);
  if (!reject) return core::fail(std::move(reject).error());
  filter.accept_regex_ = std::move(*accept);
  filter.reject_regex_ = std::move(*reject);
  filter.span_hosts_ = options.span_hosts;
  filter.no_parent_ = options.no_parent;
  filter.ignore_case_ = options.ignore_case;
  filter.relative_only_ = options.relative_only;
  filter.recursive_ = options.recursive;
  for (const core::Url& seed : seeds) filter.add_root(seed);
  return filter;
}

// Const because it changes only what `grown_` points to, so a host can be admitted through a const
// filter. The two locks are taken one after the other and never together, which leaves no lock
// order to keep.
void LinkFilter::add_root(const core::Url& url) const {
  std::string key = host_key(url);
  {
    std::unique_lock lock(grown_->hosts_lock);
    grown_->allowed_hosts.insert(key);
  }
  const std::string_view path = url.pathname();
  const std::size_t slash = path.rfind('/');
  // The root keeps its trailing slash: "/docs/a.html" gives "/docs/", so the prefix test in
  // check_link does not let "/docs2/x" in. A start URL of "/docs" has the root "/".
  std::string root =
      slash == std::string_view::npos ? std::string("/") : std::string(path.substr(0, slash + 1));
  std::unique_lock lock(grown_->roots_lock);
  grown_->roots[std::move(key)].push_back(std::move(root));
}

bool LinkFilter::has_allowed_host(std::string_view key) const {
  std::shared_lock lock(grown_->hosts_lock);
  return grown_->allowed_hosts.find(key) != grown_->allowed_hosts.end();
}

// Returns a copy, because a reference into the map could be invalidated by add_root once the lock
// is released.
std::vector<std::string> LinkFilter::roots_of(std::string_view key) const {
  std::shared_lock lock(grown_->roots_lock);
  const auto found = grown_->roots.find(key);
  return found == grown_->roots.end() ? std::vector<std::string>() : found->second;
}

// A plain entry is compared with the end of the name, so "jpg" matches "photo.jpg" and also
// "myjpg", while ".jpg" needs the dot.
bool LinkFilter::name_matches_list(const std::vector<std::string>& patterns,
                                   std::string_view name) const {
  for (const std::string& pattern : patterns) {
    if (is_wildcard(pattern)) {
      if (glob_match(pattern, name, ignore_case_, false)) return true;
    } else if (ignore_case_) {
      if (std::string_view(core::text::to_lower(name)).ends_with(core::text::to_lower(pattern))) {
        return true;
      }
    } else if (name.ends_with(pattern)) {
      return true;
    }
  }
  return false;
}

// Tries the directory and then each parent: "/a/b/c", "/a/b", "/a". A pattern of "/a" therefore
// covers everything below it. The climb ends at the leading slash, so the root itself is not tried
// as a parent.
bool LinkFilter::directory_matches(const std::vector<std::string>& patterns,
                                   std::string_view directory) const {
  for (const std::string& pattern : patterns) {
    std::string_view tried = directory;
    for (;;) {
      if (glob_match(pattern, tried, ignore_case_, true)) return true;
      const std::size_t slash = tried.rfind('/');
      if (slash == std::string_view::npos || slash == 0) break;
      tried = tried.substr(0, slash);
    }
  }
  return false;
}

bool LinkFilter::file_name_allowed(std::string_view name) const {
  // Cuts the name at the first "?" or "@", so "page.html?x=1" is judged as "page.html" and an
  // extension still matches as a suffix. A name with nothing before the cut is allowed.
  const std::string_view cut = name.substr(0, name.find_first_of("?@"));
  if (cut.empty()) return true;
  // The reject list is tested first, so a name on both lists is refused.
  if (name_matches_list(reject_, cut)) return false;
  return accept_.empty() || name_matches_list(accept_, cut);
}

// A seed skips the host rules and everything after the reject regex, but its scheme is still
// checked. A requisite skips the relative, parent and directory rules, yet still has to pass the
// host rules, the regexes and the name lists.
LinkDecision LinkFilter::check_link(const core::Url& url, bool requisite, bool seed,
                                    bool relative) const {
  const std::string_view scheme = url.scheme();
  if (scheme != "http" && scheme != "https") return LinkDecision::skip(reason::kUnsupportedScheme);
  const std::string host = host_text(url);
  const std::string key = host_key(url);

  if (!seed) {
    for (const std::string& entry : exclude_domains_) {
      if (domain_matches(host, entry)) return LinkDecision::skip(reason::kExcludedDomain);
    }
    // When hosts may be spanned, the domain list is the only limit, and an empty list allows every
    // host not excluded above. Otherwise the exact host and port must have been registered by
    // add_root.
    if (span_hosts_) {
      if (!domains_.empty()) {
        bool allowed = false;
        for (const std::string& entry : domains_) allowed = allowed || domain_matches(host, entry);
        if (!allowed) return LinkDecision::skip(reason::kDomainNotAllowed);
      }
    } else if (!has_allowed_host(key)) {
      return LinkDecision::skip(reason::kDifferentHost);
    }
  }
  // The patterns read the page's key, as its file, record and seen set do:
  // every spelling of one page is one decision.
  const std::string page_key = reject_regex_ || accept_regex_ ? url_key(url) : std::string();
  // Tested before the seed returns, so the reject regex can refuse even a start URL, while the
  // accept regex below cannot. The key is left empty only when neither regex exists, and then
  // nothing reads it.
  if (reject_regex_ && searches(reject_regex_, page_key)) {
    return LinkDecision::skip(reason::kMatchesRejectRegex);
  }
  if (seed) return LinkDecision::follow();
  if (accept_regex_ && !searches(accept_regex_, page_key)) {
    return LinkDecision::skip(reason::kNoAcceptRegexMatch);
  }

  const std::string_view path = url.pathname();
  if (!requisite) {
    if (relative_only_ && !relative) return LinkDecision::skip(reason::kAbsoluteLink);
    if (no_parent_) {
      // The lock is held through the loop because `found` points into the map that add_root
      // changes.
      std::shared_lock lock(grown_->roots_lock);
      const auto found = grown_->roots.find(key);
      // A host without a registered root, which spanning hosts can bring here, is not limited by
      // this rule.
      if (found != grown_->roots.end()) {
        bool inside = false;
        for (const std::string& root : found->second) inside = inside || path.starts_with(root);
        if (!inside) return LinkDecision::skip(reason::kOutsideParent);
      }
    }
    const std::string_view directory = url_directory(path);
    if (!include_directories_.empty() && !directory_matches(include_directories_, directory)) {
      return LinkDecision::skip(reason::kDirectoryNotIncluded);
    }
    // Runs after the include test, so a directory that matches both lists is refused.
    if (directory_matches(exclude_directories_, directory)) {
      return LinkDecision::skip(reason::kDirectoryExcluded);
    }
  }

  const std::string_view name = file_name_of(path);
  // A path ending in a slash has no file name for the lists to judge, so it is followed.
  if (name.empty()) return LinkDecision::follow();
  std::string_view refusal;
  if (name_matches_list(reject_, name)) {
    refusal = reason::kMatchesRejectList;
  } else if (!accept_.empty() && !name_matches_list(accept_, name)) {
    refusal = reason::kNotInAcceptList;
  }
  if (refusal.empty()) return LinkDecision::follow();
  // With an accept list of "jpg", "index.html" is refused by name, but in a recursive run it may
  // be the way to the images, so it is passed through. A requisite, or a name such as
  // "archive.zip", is skipped with the reason found above.
  if (!requisite && recursive_ && looks_like_html_name(name)) return LinkDecision::traversal_only();
  return LinkDecision::skip(refusal);
}

}  // namespace quarnel::mirror
