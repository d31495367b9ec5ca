/*
 * Turns the crawl records of the service into JSON answers: the status of a crawl, a page of its
 * issues, and the issue counts alone. The told state steers them: it gives the state key and the
 * hint, and while it says that the analysis is not done, the analysis totals and the health score
 * go out as null. For issues the rows are filtered first, then counted by impact, then cut to the
 * page asked for, so those counts describe the matches and not just the page.
 */
#include "mcp/server/crawl_answers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "analysis/finding_catalogue.h"
#include "core/config/crawl_enums.h"
#include "core/records/timestamp.h"
#include "export/crawl_overview.h"
#include "store/meta.h"

namespace quarnel::mcp {
namespace json = core::json;
namespace {

// RFC 3339 in UTC with a fraction only when there is one: 3, 6 or 9 digits,
// the fewest that are exact.
std::string answer_time(core::Timestamp t) {
  // The remainder keeps the sign of the time, so a moment before 1970 gives a negative fraction;
  // adding one second makes it count from the whole second below. 250 ms before the epoch is
  // -250,000,000, which becomes 750,000,000, divides by a million and so takes 3 digits.
  const auto nanos = (t.time_since_epoch() % std::chrono::seconds(1)).count();
  const auto positive = nanos < 0 ? nanos + 1'000'000'000 : nanos;
  int digits = 0;
  if (positive != 0) digits = positive % 1'000'000 == 0 ? 3 : positive % 1'000 == 0 ? 6 : 9;
  return core::format_rfc3339(t, digits);
}

// The enumerator's number is the index into its names, without a range check: the names must stand
// in enumerator order, counted from zero.
template <class E>
std::string_view enum_text(E value) {
  return core::json::JsonEnum<E>::names[static_cast<std::size_t>(value)];
}

// Tests whether a value is present, not what it is: a limit of 0 goes out as 0, and only an absent
// one as null.
json::Value optional_number(const auto& value) {
  if (!value) return nullptr;
  return json::Value(*value);
}

std::string_view state_hint(const service::ToldState& told) {
  using service::CrawlOutcome;
  // Comes before the outcome, because the other hints advise calls such as resume_crawl that
  // cannot act on a crawl held by another process.
  if (told.running_elsewhere) {
    return "running in another process (the console or the desktop program): watch it with crawl_status; "
           "it cannot be paused, stopped, resumed or deleted from here";
  }
  switch (told.outcome) {
    case CrawlOutcome::idle:
      return "idle: resume_crawl continues queued URLs, or the crawl never started";
    case CrawlOutcome::running:
    case CrawlOutcome::analysing:
      return "still working: call crawl_status again (wait_seconds lets the server wait)";
    case CrawlOutcome::paused:
      return "paused: resume_crawl continues it";
    case CrawlOutcome::stopped:
      if (told.analysis_done) return "stopped: resume_crawl continues it";
      return "stopped, its analysis not run: run_analysis computes the issues of the pages crawled so far, or "
             "resume_crawl continues it";
    case CrawlOutcome::finished:
      return "done: list_issues, query_urls, export";
    case CrawlOutcome::failed:
      // The failures go from the most specific to the least. A crawl whose browser rendered no
      // page still has issues and URLs to list, so its hint names those tools instead of a new
      // crawl.
      if (told.rendered_no_page) {
        return "failed: the browser rendered no page (see `render` and `reason`): the JavaScript findings are "
               "missing; list_issues, query_urls, export";
      }
      if (told.start_problem) return "failed: the crawl reached no page (see `reason`); fix the start URL and crawl again";
      if (told.reason) return "failed: see `reason`; resume_crawl may continue it";
      return "failed: resume_crawl may continue it";
  }
  // An outcome that no case above names gets the idle text.
  return "idle: resume_crawl continues queued URLs, or the crawl never started";
}

json::Value config_summary(const service::CrawlConfigSummary& config) {
  json::Array start_urls;
  for (const auto& url : config.start_urls) start_urls.emplace_back(url);
  return json::Object{{"mode", enum_text(config.mode)},
                      {"start_urls", std::move(start_urls)},
                      {"render", enum_text(config.render)},
                      {"max_urls", optional_number(config.max_urls)},
                      {"max_depth", optional_number(config.max_depth)},
                      {"threads", config.threads}};
}

std::string path_text(const std::filesystem::path& path) { return path.string(); }

// A filter that is not set lets every row through. Tab and kind must match exactly, while
// min_impact is a lower bound: 1 keeps medium and high.
bool passes(const service::IssueEntry& row, const IssueQuery& query) {
  if (query.tab && row.tab != *query.tab) return false;
  if (query.kind && row.kind != *query.kind) return false;
  if (query.min_impact && row.priority < *query.min_impact) return false;
  return true;
}

json::Value health_object(const service::CrawlOverview& overview) {
  // Ordered by tab id; of two entries for one tab the later counts.
  std::map<std::string, std::uint64_t> by_tab;
  for (const auto& [tab, count] : overview.pages_with_errors_by_tab) by_tab[tab] = count;
  json::Object tabs;
  for (const auto& [tab, count] : by_tab) tabs.insert_or_assign(tab, count);
  const std::string_view level = overview.level == service::HealthLevel::poor   ? "poor"
                                 : overview.level == service::HealthLevel::fair ? "fair"
                                                                                 : "good";
  return json::Object{{"score", static_cast<unsigned>(overview.score)},
                      {"level", level},
                      {"html_pages", overview.html_pages},
                      {"html_pages_with_errors", overview.pages_with_errors},
                      {"pages_with_errors_by_tab", std::move(tabs)}};
}

}  // namespace

json::Value one_decimal(double x) {
  // Scales by ten, rounds to a whole number and scales back: 2.25 gives 22.5, then 23, then 2.3.
  // The check for finite values comes after this, so it also catches a number so large that the
  // multiplication overflows.
  const double rounded = std::round(x * 10) / 10;
  if (!std::isfinite(rounded)) return nullptr;
  return rounded;
}

std::string crawl_state_name(service::CrawlState state) { return std::string(store::state_text(state)); }

std::string told_state_name(const service::ToldState& told) { return std::string(service::told_state_key(told.outcome)); }

// needs_analysis asks the caller to act, so it is true only if the analysis is pending, at least
// one page was crawled, and the crawl is neither under way, paused nor held by another process.
// The `analysis` member is told separately, whatever that flag says.
json::Value crawl_status_answer(const service::CrawlStatus& status) {
  const service::ToldState& told = status.told;
  // Nothing runs its analysis by itself: a crawl that is not under way.
  const bool needs_analysis = told.analysis_pending() && told.outcome != service::CrawlOutcome::running &&
                              told.outcome != service::CrawlOutcome::paused &&
                              told.outcome != service::CrawlOutcome::analysing && !told.running_elsewhere &&
                              told.pages > 0;
  // The larger of the two queue figures is told as `queued`: 2 in the progress and 5 pending in
  // the frontier give 5.
  json::Object answer{
      {"crawl_id", status.crawl_id},
      {"name", status.name},
      {"state", told_state_name(told)},
      {"crawled", told.pages},
      {"queued", std::max(status.progress.queued, status.frontier_pending)},
      {"errors", told.errors},
      {"urls_per_sec", one_decimal(status.progress.urls_per_sec)},
      {"elapsed_secs", one_decimal(status.progress.elapsed_secs)},
      {"config", config_summary(status.config)},
      {"file", path_text(status.file)},
      {"created", told.created ? json::Value(answer_time(*told.created)) : json::Value()},
      {"resumable", told.resumable},
      {"needs_analysis", needs_analysis},
      {"analysis", service::analysis_key(told)},
      {"hint", state_hint(told)},
  };
  // From here on a member is added only when there is something to tell, so for these keys absence
  // is the normal case. They follow the fixed members, whose order stays the same.
  if (status.render) {
    answer.insert_or_assign("render", json::Object{{"rendered", status.render->rendered},
                                                   {"failed", status.render->failed},
                                                   {"first_failure", status.render->first_failure
                                                                         ? json::Value(*status.render->first_failure)
                                                                         : json::Value()}});
  }
  if (told.reason) answer.insert_or_assign("reason", *told.reason);
  if (status.error) answer.insert_or_assign("error", *status.error);
  if (status.interrupted) answer.insert_or_assign("interrupted", true);
  if (status.running_elsewhere) answer.insert_or_assign("running_elsewhere", true);
  return answer;
}

IssueQuery resource_issue_query() {
  IssueQuery query;
  query.limit = 300;
  return query;
}

json::Array issue_entries(const std::vector<service::IssueEntry>& issues, std::uint64_t offset,
                          std::uint64_t limit, bool include_fix) {
  json::Array entries;
  // Besides giving an empty page past the end, this keeps the unsigned subtraction below from
  // wrapping round.
  if (offset >= issues.size()) return entries;
  // The count is bounded by the rows that are left: offset 1 and limit 5 over 2 rows give 1. A
  // huge limit therefore neither reserves too much nor overflows the loop's end.
  const auto count = std::min<std::uint64_t>(limit, issues.size() - offset);
  entries.reserve(count);
  for (std::uint64_t i = offset; i < offset + count; ++i) {
    const auto& issue = issues[i];
    json::Object entry{
        {"id", issue.id},
        {"tab", issue.tab},
        {"kind", analysis::issue_kind_label(static_cast<analysis::FindingKind>(issue.kind))},
        {"impact", analysis::priority_label(static_cast<analysis::FindingPriority>(issue.priority))},
        {"urls", issue.urls},
        {"percent", one_decimal(issue.share)},
        {"description", issue.description},
    };
    if (include_fix) entry.insert_or_assign("fix", issue.fix);
    if (issue.plugin) entry.insert_or_assign("plugin", *issue.plugin);
    entries.emplace_back(std::move(entry));
  }
  return entries;
}

namespace {

// A total the analysis makes: null while it has not run.
json::Value analysed_count(std::uint64_t count, const service::ToldState& told) {
  // Keeps a total of zero apart from one that is not known yet.
  return told.analysis_done ? json::Value(count) : json::Value();
}

constexpr std::string_view kPendingNote =
    "the analysis has not run: the site-wide issues (duplicates, orphan pages, link figures, ...), the totals and "
    "the health score are not known yet; run_analysis computes them";

}  // namespace

// total_urls does not depend on the analysis and is told in either case; the `analysis` member
// appears only while it is pending.
json::Value issue_counts_answer(const service::IssueSummary& summary, const service::ToldState& told) {
  json::Object counts{{"errors", analysed_count(summary.errors, told)},
                      {"notices", analysed_count(summary.notices, told)},
                      {"improvements", analysed_count(summary.improvements, told)},
                      {"total_urls", summary.total_urls}};
  if (!told.analysis_done) counts.insert_or_assign("analysis", "pending");
  return counts;
}

json::Value issues_answer(const std::string& crawl_id, const service::IssueSummary& summary,
                          const std::optional<service::CrawlOverview>& overview, const IssueQuery& query,
                          const service::ToldState& told) {
  std::vector<service::IssueEntry> kept;
  std::uint64_t by_impact[3] = {0, 0, 0};
  for (const auto& row : summary.issues) {
    if (!passes(row, query)) continue;
    // The priority is the index into the three counters. A row with a higher number is left out of
    // them but still counts in `matching`.
    if (row.priority < 3) ++by_impact[row.priority];
    kept.push_back(row);
  }
  const std::uint64_t matching = kept.size();
  auto page = issue_entries(kept, query.offset, query.limit, query.include_fix);
  // Must be read before the page is moved into the answer below.
  const std::uint64_t returned = page.size();
  // With 350 matches, offset 0 and a limit of 300, 300 rows are returned and next_offset is 300.
  // The next call returns 50, reaches 350 and gets null, which ends the paging.
  const bool more = query.offset + returned < matching;
  // The health score needs both an overview that could be read and a told state that allows it.
  // `counts` comes from the whole summary and ignores the filters, unlike `matching` and
  // `matching_by_impact`.
  json::Object answer{
      {"crawl_id", crawl_id},
      {"total_urls", summary.total_urls},
      {"analysis", service::analysis_key(told)},
      {"health_score", overview && service::health_told(told, *overview) ? health_object(*overview) : json::Value()},
      {"counts", json::Object{{"errors", analysed_count(summary.errors, told)},
                              {"notices", analysed_count(summary.notices, told)},
                              {"improvements", analysed_count(summary.improvements, told)}}},
      {"matching", matching},
      {"matching_by_impact",
       json::Object{{"high", by_impact[2]}, {"medium", by_impact[1]}, {"low", by_impact[0]}}},
      {"offset", query.offset},
      {"returned", returned},
      {"next_offset", more ? json::Value(query.offset + returned) : json::Value()},
      {"issues", std::move(page)},
      {"next", "get_issue_urls {crawl_id, issue_id} lists the affected URLs of one issue"},
  };
  // Explains the null totals to the reader of the answer, since the rows listed may look complete.
  if (!told.analysis_done) answer.insert_or_assign("note", kPendingNote);
  return answer;
}

}  // namespace quarnel::mcp
