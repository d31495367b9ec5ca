#include "service/crawls/crawl_limits.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/text/unicode.h"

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

std::optional<std::string> refuse_stored_crawl(const core::CrawlConfig& config) {
  if (auto refused = refuse_crawl_limits(config)) return std::move(refused->message);
  if (!names_start_url(config)) return std::string(kNoStartUrlMessage);
  return std::nullopt;
}

}  // namespace quarnel::service
