// Accepted findings: a finding id taken out of the counts, lists, health score
// and exports of one crawl (for the whole crawl or one URL), and the rule by
// which a new crawl takes over the acceptances of the previous crawl of its site.
#include "service/crawls/accepted_findings.h"

#include <algorithm>

#include "analysis/finding_catalogue.h"
#include "core/encoding/utf8.h"
#include "core/text/unicode.h"
#include "core/url_utils/url_utils.h"
#include "export/accepted_findings.h"
#include "service/runtime/blocking.h"
#include "service/crawls/crawl_file_candidate.h"
#include "service/service.h"
#include "store/crawl_file.h"
#include "store/findings.h"

namespace quarnel::service {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxNoteCharacters = 500;

// Counts code points, not bytes: next_code_point moves pos past one character and n goes up once
// for each. "é!" is three bytes and counts as 2.
std::size_t scalar_count(std::string_view utf8) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < utf8.size(); ++n) core::next_code_point(utf8, &pos);
  return n;
}

}  // namespace

// Decides whether a new crawl may take over an earlier one's acceptances. A site crawl and a list
// crawl never match, even when they start from the same URL.
bool same_site(const core::CrawlConfig& earlier, const core::CrawlConfig& current) {
  if (earlier.mode != current.mode) return false;
  // One site as the crawl counts one (core::url_utils::same_site_urls):
  // HTTP://Shop.test and http://shop.test/ start the same site.
  if (current.mode == core::CrawlMode::site) {
    // Only the first start URL of each crawl counts. The empty checks come first because front()
    // on an empty vector is undefined; a crawl without start URLs matches no site.
    return !earlier.start_urls.empty() && !current.start_urls.empty() &&
           core::url_utils::same_site_urls(earlier.start_urls.front(), current.start_urls.front());
  }
  // A list is the same list when it names the same URLs, each as its crawl
  // keys it.
  const auto keys = [](const core::CrawlConfig& config) {
    // Each URL is keyed under its own crawl's config. Sorting makes the order irrelevant while
    // duplicates stay: a, b, a equals b, a, a but not a, b.
    std::vector<std::string> out;
    out.reserve(config.start_urls.size());
    for (const std::string& url : config.start_urls) out.push_back(core::url_utils::url_key(url, config));
    std::sort(out.begin(), out.end());
    return out;
  };
  return keys(earlier) == keys(current);
}

std::vector<store::AcceptedFinding> accepted_from_previous_crawl(const fs::path& crawls_dir,
                                                                 const core::CrawlConfig& config) {
  std::vector<CrawlFileCandidate> candidates;
  std::error_code ec;
  // The error_code overloads keep a missing or unreadable folder from throwing: the loop then
  // ends, and the candidates gathered up to that point are still used.
  for (fs::directory_iterator it(crawls_dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (auto candidate = crawl_file_candidate(*it)) candidates.push_back(std::move(*candidate));
  }
  // Newest first, so that the loop below can stop at its first match. Files with equal write times
  // keep the order the folder listed them in.
  std::stable_sort(candidates.begin(), candidates.end(), [](const CrawlFileCandidate& a, const CrawlFileCandidate& b) {
    return a.last_write > b.last_write;
  });
  for (const CrawlFileCandidate& c : candidates) {
    auto peek = store::peek_crawl_file(c.path);
    // A file that cannot be peeked, holds no pages or belongs to another site is passed over, and
    // the next older one is tried.
    if (!peek || peek->page_count == 0 || !same_site(peek->config, config)) continue;
    // The first match decides even when its list is empty: acceptances withdrawn in the newest
    // crawl do not come back from an older one.
    return std::move(peek->accepted);
  }
  return {};
}

// Checks the id and the note before it looks up the crawl, writes the acceptance on the blocking
// pool, then has the crawl's overview computed with it in place.
Awaitable<ServiceResult<void>> Service::accept_finding(std::string crawl_id, std::string rule,
                                                       std::optional<std::string> url, std::string note) const {
  if (!analysis::is_finding(rule)) {
    co_return core::fail(ServiceError::invalid_input(
        "'" + rule + "' is not a finding id: list them with `issues` (CLI) or list_issues (MCP) and use the id column"));
  }
  std::string trimmed(core::text::trim_white_space(note));
  // Measured after trimming, so white space around the note does not count: 500 characters pass
  // and 501 are refused.
  if (scalar_count(trimmed) > kMaxNoteCharacters) {
    co_return core::fail(ServiceError::invalid_input("the note is longer than " + std::to_string(kMaxNoteCharacters) +
                                                     " characters: shorten it"));
  }
  auto crawl = co_await find_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  // The closure holds its own reference to the crawl and copies of the strings, because it runs on
  // a pool thread while this coroutine is suspended.
  auto accept = [crawl = *crawl, rule, url, trimmed]() -> ServiceResult<std::monostate> {
    // Without a URL the key stays empty, which accepts the finding for the whole crawl. A typed
    // URL is first turned into the crawl's key for it.
    std::optional<std::string> key;
    if (url) {
      auto typed = crawl->url_key(*url);
      if (!typed) return core::fail(std::move(typed).error());
      key = std::move(*typed);
    }
    if (auto done = store::accept_finding(crawl->io->access(), rule, key, trimmed); !done) {
      return core::fail(ServiceError::from_core(done.error()));
    }
    return std::monostate{};
  };
  auto accepted = co_await on_blocking_pool(blocking(), std::move(accept));
  if (!accepted) co_return core::fail(std::move(accepted).error());
  // Only the overview's error is used. The acceptance is already stored by now, so an error from
  // here does not undo it.
  auto overview = co_await crawl_overview(crawl_id);
  if (!overview) co_return core::fail(std::move(overview).error());
  co_return ServiceResult<void>{};
}

// Answers whether an acceptance was removed. The rule is not checked against the catalogue, so an
// unknown id simply goes to the store.
Awaitable<ServiceResult<bool>> Service::unaccept_finding(std::string crawl_id, std::string rule,
                                                         std::optional<std::string> url) const {
  auto crawl = co_await find_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  auto release = [crawl = *crawl, rule, url]() -> ServiceResult<bool> {
    // The key is built as in accept_finding; the two must agree, or a URL's acceptance would not
    // be found again.
    std::optional<std::string> key;
    if (url) {
      auto typed = crawl->url_key(*url);
      if (!typed) return core::fail(std::move(typed).error());
      key = std::move(*typed);
    }
    auto removed = store::unaccept_finding(crawl->io->access(), rule, key);
    if (!removed) return core::fail(ServiceError::from_core(removed.error()));
    return *removed;
  };
  auto removed = co_await on_blocking_pool(blocking(), std::move(release));
  if (!removed) co_return core::fail(std::move(removed).error());
  // Nothing was removed, so no count has changed and the overview is not computed again.
  if (!*removed) co_return false;
  auto overview = co_await crawl_overview(crawl_id);
  if (!overview) co_return core::fail(std::move(overview).error());
  co_return true;
}

// Only reads: the rows come from the crawl file on the blocking pool, and no overview is computed.
Awaitable<ServiceResult<std::vector<store::AcceptedFinding>>> Service::list_accepted(std::string crawl_id) const {
  auto crawl = co_await find_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  auto list = [crawl = *crawl]() -> ServiceResult<std::vector<store::AcceptedFinding>> {
    auto rows = store::accepted_findings(crawl->io->access());
    if (!rows) return core::fail(ServiceError::from_core(rows.error()));
    return std::move(*rows);
  };
  co_return co_await on_blocking_pool(blocking(), std::move(list));
}

}  // namespace quarnel::service
