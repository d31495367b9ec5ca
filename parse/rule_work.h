// The work a page's custom searches and extractors may do together. The
// rules come from the user and from remote callers (an MCP crawl's
// overrides), and the cost of one grows with the page times the rule: an
// XPath expression that repeats a step over the whole document hundreds of
// times, a selector that tests every element against every ancestor. So
// the rules of a page share kMaxRuleWork units and kRuleWorkPerByte more
// for each byte of the page: room for dozens of rules that each read the
// whole page, none for one that reads it hundreds of times. A unit is an
// XPath engine's operation, a byte of the strings its functions make, a
// byte its HTML reader reads, a CSS compound test or element visited, or
// kScanBytesPerUnit bytes a linear engine scans (a regular expression, a
// plain search). A regular expression's searches are also held to a time
// (kRuleTime, and kRuleTimePerMiB more for each MiB of the page): the
// engine's scan for one match may read far past it (to the end of the page
// for `a[^<]*z|a`), and how far is not told, so each search is charged
// the bytes up to its match and the clock stops the rest. A rule that runs
// out stops where it is; the page records
// the first rule stopped and why (PageData::custom_rules_stopped), and the
// crawl goes on.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quarnel::parse {

inline constexpr std::uint64_t kMaxRuleWork = std::uint64_t{1} << 24;
inline constexpr std::uint64_t kRuleWorkPerByte = 32;
inline constexpr std::uint64_t kScanBytesPerUnit = 16;

inline constexpr std::chrono::milliseconds kRuleTime{2000};
inline constexpr std::chrono::milliseconds kRuleTimePerMiB{250};

// The work the rules of a page of `page_bytes` may do.
inline std::uint64_t rule_work_limit(std::uint64_t page_bytes) { return kMaxRuleWork + kRuleWorkPerByte * page_bytes; }
// The time its regular expressions may take.
inline std::chrono::milliseconds rule_time_limit(std::uint64_t page_bytes) {
  return kRuleTime + kRuleTimePerMiB * static_cast<std::int64_t>(page_bytes >> 20);
}

class RuleWork {
 public:
  explicit RuleWork(std::uint64_t limit = kMaxRuleWork, std::chrono::milliseconds time = kRuleTime)
      : limit_(limit), left_(limit), time_(time), deadline_(std::chrono::steady_clock::now() + time) {}

  std::uint64_t left() const { return left_; }
  bool exhausted() const { return exhausted_; }

  // Takes `units` from what is left; false, and nothing left, when there
  // were not as many.
  bool spend(std::uint64_t units) {
    if (exhausted_) return false;
    if (units > left_) {
      left_ = 0;
      exhausted_ = true;
      return false;
    }
    left_ -= units;
    return true;
  }
  // The scan of `bytes` by a linear engine.
  bool spend_scan(std::uint64_t bytes) { return spend(bytes / kScanBytesPerUnit + 1); }
  // Another search of a regular expression, which had scanned `bytes`
  // at least: false, and nothing left, once the time is up.
  bool spend_search(std::uint64_t bytes) {
    if (!spend_scan(bytes)) return false;
    if (std::chrono::steady_clock::now() < deadline_) return true;
    timed_out_ = true;
    left_ = 0;
    exhausted_ = true;
    return false;
  }

  // Says which rule ran out ("custom search price", "extractor e"), once:
  // the page keeps the first.
  void note_stopped(std::string rule) {
    if (stopped_) return;
    stopped_ = timed_out_ ? rule + ": stopped at the page's time limit of " + std::to_string(time_.count()) + " ms"
                          : rule + ": stopped at the page's limit of " + std::to_string(limit_) + " operations";
  }
  const std::optional<std::string>& stopped() const { return stopped_; }

 private:
  std::uint64_t limit_;
  std::uint64_t left_;
  std::chrono::milliseconds time_;
  std::chrono::steady_clock::time_point deadline_;
  bool exhausted_ = false;
  bool timed_out_ = false;
  std::optional<std::string> stopped_;
};

}  // namespace quarnel::parse
