// The one check of a crawl's limits before it starts: how many pages it
// fetches at a time and how many a second, and how many URLs it crawls at
// most. The service refuses a start outside them; the console, the MCP tools
// and the window's form show the same refusal, from the same bounds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/crawl_config.h"

namespace quarnel::service {

inline constexpr std::uint64_t kMinCrawlThreads = 1;
inline constexpr std::uint64_t kMaxCrawlThreads = core::kMaxCrawlThreads;
// Past a request a nanosecond the rate limiter's period is zero: the cap
// would be dropped without a word.
inline constexpr double kMaxCrawlRps = 1e9;
// A limit of no URL is a crawl of nothing: no path takes 0 for a limit, nor
// for no limit (an absent `max_urls` is that).
inline constexpr std::uint64_t kMinCrawlUrls = 1;

struct CrawlLimitRefusal {
  enum class Field : std::uint8_t { threads, max_rps, max_urls };
  Field field = Field::threads;
  // "threads must be at least 1", "threads must be at most 512 (got 600)",
  // "max_rps must be more than 0 and at most 1000000000 (got 0); leave it
  // out for no cap", "max_urls must be at least 1 (got 0): a crawl limited
  // to 0 URLs fetches nothing".
  std::string message;
};

// None when `config` may start; a `max_rps` that is absent means no cap, a
// `max_urls` that is absent no limit.
std::optional<CrawlLimitRefusal> refuse_crawl_limits(const core::CrawlConfig& config);

// Said of a crawl with no start URL, wherever it is refused.
inline constexpr std::string_view kNoStartUrlMessage = "at least one start URL is required";

// Whether `config` names a start URL that is not blank.
bool names_start_url(const core::CrawlConfig& config);

// A crawl none of whose start URLs the engine could seed would only end as
// failed, leaving a crawl file behind: "no valid start URL: " and what is
// wrong with each (the first ten). None when one of them is usable.
std::optional<std::string> unusable_start_urls(const core::CrawlConfig& config);

// What keeps a configuration stored for later runs (a schedule's, a
// profile a schedule names) from starting any of them: its limits, no start
// URL (blank ones count as none), one the typed rule refuses
// (read_start_urls_as_typed), or none the engine could seed. None when it
// may be stored.
std::optional<std::string> refuse_stored_crawl(const core::CrawlConfig& config);

}  // namespace quarnel::service
