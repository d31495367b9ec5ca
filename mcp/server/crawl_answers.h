// The answers the crawl resource shares with the crawl tools: the status of a
// crawl and the page of its issues. Objects keep their members in the order
// they are added; rates and shares carry one decimal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/value.h"
#include "service/crawls/crawl_records.h"

namespace quarnel::mcp {

// x rounded to one decimal, halves away from zero; null when not finite.
core::json::Value one_decimal(double x);

// "idle", "running", "paused", "analysing", "finished", "failed".
std::string crawl_state_name(service::CrawlState state);
// The state every answer names a crawl by: the told state's key, with
// "stopped" beside them.
std::string told_state_name(const service::ToldState& told);

// The answer of `crawl_status` (also `open_crawl`, `run_analysis` and the
// crawl summary resource); not trimmed, so `created` may be null.
core::json::Value crawl_status_answer(const service::CrawlStatus& status);

// The values of a `list_issues` call that the issues answer reads.
struct IssueQuery {
  std::optional<std::string> tab;
  std::optional<std::uint8_t> kind;        // error 0, notice 1, improvement 2
  std::optional<std::uint8_t> min_impact;  // low 0, medium 1, high 2
  std::uint64_t offset = 0;
  std::uint64_t limit = 100;
  bool include_fix = false;
};

// The query of the issues resource: everything, the first 300 rows, no fixes.
IssueQuery resource_issue_query();

// From `offset`, at most `limit` issues as answer entries.
core::json::Array issue_entries(const std::vector<service::IssueEntry>& issues, std::uint64_t offset,
                                std::uint64_t limit, bool include_fix);

// The answer of `list_issues` and of the issues resource; `overview` none
// when it could not be read. While the crawl's analysis has not run the
// totals and the health score are null and the answer says it is pending:
// the issues listed are those of single pages found so far.
core::json::Value issues_answer(const std::string& crawl_id, const service::IssueSummary& summary,
                                const std::optional<service::CrawlOverview>& overview,
                                const IssueQuery& query, const service::ToldState& told);

// The `issue_counts` member of `open_crawl` and the crawl resource: the
// counts, null while the analysis is pending.
core::json::Value issue_counts_answer(const service::IssueSummary& summary, const service::ToldState& told);

}  // namespace quarnel::mcp
