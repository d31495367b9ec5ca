// RuleContext: what every per-page rule reads and raises into while one page
// is checked. Rules are tables: each entry names its finding id once and
// holds a small check that answers a Verdict; run_rules raises the verdicts
// in table order through push_finding, which keeps the first finding of
// each id per page (a later raise of the same id is dropped with its detail).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "analysis/finding.h"
#include "core/config/crawl_config.h"
#include "core/records/page_record.h"

namespace quarnel::analysis {

struct RuleContext {
  std::vector<Finding> findings;  // in raise order
  // The page URL's host in lower case, with ":port" for a port other than
  // the scheme's default; none when the URL has no host.
  std::optional<std::string> page_host;
  const core::PageRecord& page;
  const core::CrawlConfig& config;
  std::unordered_set<std::string> raised_ids;
  // The first redirect hop's status when it has one, else the fetch status.
  std::uint16_t effective_status = 0;
  bool is_https = false;

  RuleContext(const core::PageRecord& page, const core::CrawlConfig& config);
  const core::Thresholds& thresholds() const { return config.thresholds; }
  bool is_2xx() const { return effective_status >= 200 && effective_status <= 299; }
};

void push_finding(RuleContext& context, std::string_view id,
                  std::optional<std::string> detail = std::nullopt);

std::optional<std::string> page_host_of(std::string_view url);

// What one rule answers for a page.
struct Verdict {
  bool raised = false;
  std::optional<std::string> detail;
};
inline Verdict pass() { return {}; }
inline Verdict raise() { return {true, std::nullopt}; }
inline Verdict raise(std::string detail) { return {true, std::move(detail)}; }
inline Verdict raise_if(bool condition) { return {condition, std::nullopt}; }
// A finding listing `items` with summarise_list, when there is any.
Verdict raise_list(const std::vector<std::string>& items);
Verdict raise_list(const std::vector<std::string_view>& items);

// One rule of a group: its finding id and its check over the group's facts.
template <class Facts>
struct Rule {
  std::string_view id;
  Verdict (*check)(const Facts& facts);
};

template <class Facts>
void run_rules(RuleContext& context, const Facts& facts, std::span<const Rule<Facts>> rules) {
  for (const Rule<Facts>& rule : rules) {
    Verdict verdict = rule.check(facts);
    if (verdict.raised) push_finding(context, rule.id, std::move(verdict.detail));
  }
}

// The first element that is not blank, trimmed; none when every one is.
std::optional<std::string_view> first_non_blank(const std::vector<std::string>& texts);
std::size_t count_non_blank(const std::vector<std::string>& texts);

}  // namespace quarnel::analysis
