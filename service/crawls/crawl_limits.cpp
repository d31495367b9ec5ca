#include "service/crawls/crawl_limits.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/encoding/utf8.h"
#include "core/text/unicode.h"
#include "core/url_utils/url_utils.h"
#include "service/crawls/typed_start_urls.h"

namespace quarnel::service {

namespace {

std::string number_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string("?");
}

}  // namespace

std::optional<CrawlLimitRefusal> refuse_crawl_limits(const core::CrawlConfig& config) {
  using Field = CrawlLimitRefusal::Field;
  if (config.threads < kMinCrawlThreads) {
    return CrawlLimitRefusal{Field::threads, "threads must be at least " + std::to_string(kMinCrawlThreads)};
  }
  if (config.threads > kMaxCrawlThreads) {
    return CrawlLimitRefusal{Field::threads, "threads must be at most " + std::to_string(kMaxCrawlThreads) +
                                                 " (got " + std::to_string(config.threads) + ")"};
  }
  if (config.max_rps) {
    const double rps = *config.max_rps;
    if (!(rps > 0) || !(rps <= kMaxCrawlRps)) {
      return CrawlLimitRefusal{Field::max_rps, "max_rps must be more than 0 and at most 1000000000 (got " +
                                                   number_text(rps) + "); leave it out for no cap"};
    }
  }
  if (config.max_urls && *config.max_urls < kMinCrawlUrls) {
    return CrawlLimitRefusal{Field::max_urls, "max_urls must be at least " + std::to_string(kMinCrawlUrls) +
                                                  " (got " + std::to_string(*config.max_urls) +
                                                  "): a crawl limited to 0 URLs fetches nothing"};
  }
  return std::nullopt;
}

bool names_start_url(const core::CrawlConfig& config) {
  return std::any_of(config.start_urls.begin(), config.start_urls.end(),
                     [](const std::string& url) { return !core::text::trim_white_space(url).empty(); });
}

std::optional<std::string> unusable_start_urls(const core::CrawlConfig& config) {
  // A list of a million bad lines makes a message of its first few, each
  // cut short.
  constexpr std::size_t kListedProblems = 10;
  constexpr std::size_t kProblemBytes = 200;
  std::string problems;
  std::size_t found = 0;
  for (const std::string& text : config.start_urls) {
    auto normalized = core::url_utils::normalize_url(std::nullopt, text, config);
    if (normalized && *normalized) return std::nullopt;
    if (++found > kListedProblems) continue;
    if (!problems.empty()) problems += "; ";
    std::string problem = normalized ? text + " is not an http(s) URL"
                                     : normalized.error().to_string();  // names the URL itself
    if (problem.size() > kProblemBytes) problem = std::string(core::utf8_prefix(problem, kProblemBytes)) + "...";
    problems += problem;
  }
  if (found > kListedProblems) problems += "; and " + std::to_string(found - kListedProblems) + " more";
  return "no valid start URL: " + problems;
}

std::optional<std::string> refuse_stored_crawl(const core::CrawlConfig& config) {
  if (auto refused = refuse_crawl_limits(config)) return std::move(refused->message);
  if (!names_start_url(config)) return std::string(kNoStartUrlMessage);
  // Every run reads them as typed and would fail on one the rule refuses.
  core::CrawlConfig typed = config;
  if (auto refused = read_start_urls_as_typed(typed)) return refused;
  if (auto unusable = unusable_start_urls(typed)) return unusable;
  return std::nullopt;
}

}  // namespace quarnel::service
