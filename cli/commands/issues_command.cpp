// `issues`: the finding summary of a crawl with its totals and health, or
// the URLs of one finding.
#include <cmath>
#include <cstdio>

#include "analysis/finding_catalogue.h"
#include "cli/commands/console_output.h"
#include "cli/commands/crawl_arg.h"
#include "cli/commands/dispatcher.h"
#include "cli/commands/open_service.h"
#include "cli/commands/query_commands.h"
#include "core/json/json.h"
#include "service/service.h"

namespace quarnel::cli {
namespace {

// The JSON form of the summary: the service's records under the names and
// in the order the console program writes them.
struct IssueRowJson {
  // summary_json fills this struct by position, so the member order here and the initializer there
  // must change together. `filter` receives the entry's label and `plugin_id` its plugin.
  std::string id;
  std::string tab;
  std::string tab_label;
  std::string filter;
  std::string kind;
  std::string impact;
  std::string description;
  std::string fix;
  std::uint64_t count = 0;
  double percent = 0;
  std::optional<std::string> plugin_id;
  std::optional<double> priority_sum;
};

// Also filled by position in summary_json.
struct HealthJson {
  std::uint64_t score = 0;
  std::string level;
  std::uint64_t pages = 0;
  std::uint64_t pages_with_errors = 0;
  std::vector<std::pair<std::string, std::uint64_t>> by_tab;
};

struct IssuesJson {
  std::uint64_t total_urls = 0;
  std::vector<IssueRowJson> issues;
  // None while the analysis has not run: the site-wide findings are missing.
  std::optional<std::uint64_t> error_count;
  // Set together with error_count and improvement_count: either all three have a value or none
  // has.
  std::optional<std::uint64_t> notice_count;
  std::optional<std::uint64_t> improvement_count;
  std::string analysis;
  std::vector<std::string> excluded_patterns;
  std::optional<std::string> priority_source;
  std::optional<std::string> priority_column;
  // Empty when the crawl overview could not be had or when health_told holds the score back.
  std::optional<HealthJson> health;
};

// Filled by position in issue_urls, as is the struct below.
struct IssueHitJson {
  std::string issue_id;
  std::string url;
  std::optional<std::string> detail;
};

struct IssueUrlsJson {
  std::string issue_id;
  std::vector<IssueHitJson> hits;
  std::uint64_t total = 0;
  std::uint64_t offset = 0;
  std::uint64_t limit = 0;
};

}  // namespace
}  // namespace quarnel::cli

namespace quarnel::core::json {

// A specialization has to stand in a namespace that encloses its template, so quarnel::cli is
// closed above and opened again below. The types from the unnamed namespace can still be named as
// cli:: within this source file.
template <>
struct JsonRecord<cli::IssueHitJson> {
  static RecordDesc<cli::IssueHitJson> describe() {
    using H = cli::IssueHitJson;
    // The strings are the keys of the output. A struct member can be renamed freely, but changing
    // a string changes what readers of the JSON get.
    return {"IssueHit", {field<&H::issue_id>("issue_id"), field<&H::url>("url"), field<&H::detail>("detail")}};
  }
};

// Its hits are IssueHitJson records, so the specialization above has to come before this one.
template <>
struct JsonRecord<cli::IssueUrlsJson> {
  static RecordDesc<cli::IssueUrlsJson> describe() {
    using U = cli::IssueUrlsJson;
    return {"IssueUrls",
            {field<&U::issue_id>("issue_id"), field<&U::hits>("hits"), field<&U::total>("total"),
             field<&U::offset>("offset"), field<&U::limit>("limit")}};
  }
};

template <>
struct JsonRecord<cli::IssueRowJson> {
  static RecordDesc<cli::IssueRowJson> describe() {
    using R = cli::IssueRowJson;
    return {"IssueRow",
            {field<&R::id>("id"), field<&R::tab>("tab"), field<&R::tab_label>("tab_label"),
             field<&R::filter>("filter"), field<&R::kind>("kind"), field<&R::impact>("impact"),
             field<&R::description>("description"), field<&R::fix>("fix"), field<&R::count>("count"),
             field<&R::percent>("percent"), field<&R::plugin_id>("plugin_id"),
             field<&R::priority_sum>("priority_sum")}};
  }
};

template <>
struct JsonRecord<cli::HealthJson> {
  static RecordDesc<cli::HealthJson> describe() {
    using H = cli::HealthJson;
    return {"CrawlHealth",
            {field<&H::score>("score"), field<&H::level>("level"), field<&H::pages>("pages"),
             field<&H::pages_with_errors>("pages_with_errors"), field<&H::by_tab>("by_tab")}};
  }
};

template <>
struct JsonRecord<cli::IssuesJson> {
  static RecordDesc<cli::IssuesJson> describe() {
    using I = cli::IssuesJson;
    // The analysis key is listed last, although the struct declares it before the excluded
    // patterns.
    return {"IssueSummary",
            {field<&I::total_urls>("total_urls"), field<&I::issues>("issues"),
             field<&I::error_count>("error_count"), field<&I::notice_count>("notice_count"),
             field<&I::improvement_count>("improvement_count"),
             field<&I::excluded_patterns>("excluded_patterns"), field<&I::priority_source>("priority_source"),
             field<&I::priority_column>("priority_column"), field<&I::health>("health"),
             field<&I::analysis>("analysis")}};
  }
};

}  // namespace quarnel::core::json

namespace quarnel::cli {
namespace {

// The same text serves the JSON, the table and the --kind filter, so a changed label also changes
// which --kind values match.
std::string_view kind_text(std::uint8_t kind) {
  return analysis::issue_kind_label(static_cast<analysis::FindingKind>(kind));
}
std::string_view impact_text(std::uint8_t priority) {
  return analysis::priority_label(static_cast<analysis::FindingPriority>(priority));
}

std::string one_decimal(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// The share of all the crawl's URLs, to two decimals: never above 100, as
// a share of the HTML pages would be for a finding of other URLs too.
double share_of_urls(std::uint64_t urls, std::uint64_t total_urls) {
  // A crawl without URLs gives 0 instead of a division by zero.
  if (total_urls == 0) return 0;
  // Scaling by 100 once more before rounding keeps two decimals: 1 of 3 URLs is 33.333, then
  // 3333.3, rounded to 3333 and divided back to 33.33. The table then shows 33.3 through
  // one_decimal.
  return std::round(double(urls) * 100 / double(total_urls) * 100) / 100;
}

IssuesJson summary_json(const service::IssueSummary& s, std::vector<std::string> excluded,
                        const std::optional<service::CrawlOverview>& health, const service::ToldState& told) {
  IssuesJson out;
  out.total_urls = s.total_urls;
  for (const service::IssueEntry& e : s.issues) {
    // The share is taken of all crawled URLs, not of the findings, so the percentages of several
    // rows need not add up to 100.
    out.issues.push_back({e.id, e.tab, e.tab_label, e.label, std::string(kind_text(e.kind)),
                          std::string(impact_text(e.priority)), e.description, e.fix, e.urls,
                          share_of_urls(e.urls, s.total_urls), e.plugin, e.priority_sum});
  }
  out.analysis = std::string(service::analysis_key(told));
  // Without the analysis the three counts stay empty, which keeps "not known yet" apart from a
  // real 0.
  if (told.analysis_done) {
    out.error_count = s.errors;
    out.notice_count = s.notices;
    out.improvement_count = s.improvements;
  }
  out.excluded_patterns = std::move(excluded);
  out.priority_source = s.priority_source;
  out.priority_column = s.priority_column;
  // Both conditions are needed: there must be an overview, and the crawl's state must allow its
  // score to be told.
  if (health && service::health_told(told, *health)) {
    out.health = HealthJson{health->score, std::string(exporting::health_level_text(health->level)),
                            health->html_pages, health->pages_with_errors, health->pages_with_errors_by_tab};
  }
  return out;
}

// The patterns that keep URLs out of the counts: the settings', then the
// crawl's own.
boost::asio::awaitable<std::vector<std::string>> excluded_patterns(const service::Service& service,
                                                                   const std::string& id) {
  // A copy, since the crawl's patterns are appended to it and the settings must not change.
  std::vector<std::string> patterns = service.settings().issue_exclude_patterns;
  std::string config_id = id;
  auto config = co_await service.crawl_config(std::move(config_id));
  // When the crawl's configuration cannot be read, the settings' patterns are returned alone and
  // no error is reported.
  if (config) {
    for (const std::string& p : config->issue_exclude_url_patterns) {
      // A pattern found in both places is listed once, at its place among the settings' patterns.
      if (std::find(patterns.begin(), patterns.end(), p) == patterns.end()) patterns.push_back(p);
    }
  }
  co_return patterns;
}

boost::asio::awaitable<Answer> issue_urls(const service::Service& service, std::string crawl_id,
                                          const IssuesArgs& args, const CliContext& context) {
  // Requires args.id to be set, which cmd_issues checks before calling. The page starts at offset
  // 0, so only the first args.limit URLs can be reached.
  auto page = co_await service.issue_urls(std::move(crawl_id), *args.id, args.limit, 0);
  if (!page) co_return core::fail(from_service_error(page.error()));
  if (context.json) {
    IssueUrlsJson out{page->issue_id, {}, page->total, page->offset, page->limit};
    // The detail can be moved out because this branch returns without using the rows again.
    for (store::Finding& hit : page->rows) out.hits.push_back({hit.issue_id, hit.url, std::move(hit.detail)});
    auto done = print_json(out);
    if (!done) co_return core::fail(std::move(done).error());
    co_return 0;
  }
  Table table({"URL", "Detail"});
  for (const store::Finding& hit : page->rows) table.add_row({hit.url, hit.detail.value_or("")});
  if (auto done = layout_table_columns(table, 110); !done) co_return core::fail(std::move(done).error());
  // Shows the rows listed against the total, so a list cut by the limit is recognisable: 50 rows
  // of 120 give "50 of 120 URL(s)".
  auto done = print_line(std::to_string(page->rows.size()) + " of " + std::to_string(page->total) + " URL(s)");
  if (!done) co_return core::fail(std::move(done).error());
  co_return 0;
}

}  // namespace

// Opens the service and resolves the crawl, then takes one of two ways: the URLs of one finding
// when an id was given, else the summary. The summary needs counts, overview and status, and all
// three are fetched before anything is printed, so a failure among them leaves no half-written
// output.
boost::asio::awaitable<Answer> cmd_issues(const IssuesArgs& args, const CliContext& context) {
  auto service = open_service(context);
  if (!service) co_return core::fail(std::move(service).error());
  auto id = co_await resolve_crawl_arg(*service, args.crawl, CrawlUse::reading);
  if (!id) co_return core::fail(std::move(id).error());
  if (args.id) co_return co_await issue_urls(*service, *id, args, context);

  // The call takes its string by move, and *id is needed again further down, so this call and the
  // later ones each get a copy.
  std::string summary_id = *id;
  auto summary = co_await service->issue_counts(std::move(summary_id));
  if (!summary) co_return core::fail(from_service_error(summary.error()));
  if (args.kind) {
    // Drops rows only. The error, notice and improvement totals in the same summary still cover
    // all kinds.
    std::erase_if(summary->issues, [&](const service::IssueEntry& e) { return kind_text(e.kind) != *args.kind; });
  }
  std::string overview_id = *id;
  auto overview = co_await service->crawl_overview(std::move(overview_id));
  std::optional<service::CrawlOverview> health;
  if (overview) {
    health = std::move(*overview);
  } else if (overview.error().kind == service::ServiceErrorKind::Storage ||
             overview.error().kind == service::ServiceErrorKind::Io) {
    // A crawl file that cannot be read whole gives no summary that could pass for one.
    co_return core::fail(from_service_error(overview.error()));
  }  // without a health score for any other reason the summary goes on
  std::string status_id = *id;
  auto status = co_await service->crawl_status(std::move(status_id));
  // Unlike the overview, the status is required: it decides whether totals and score may be shown
  // at all.
  if (!status) co_return core::fail(from_service_error(status.error()));
  const service::ToldState& told = status->told;

  if (context.json) {
    // Fetched for the JSON form only; the table does not show the patterns.
    std::vector<std::string> excluded = co_await excluded_patterns(*service, *id);
    auto done = print_json(summary_json(*summary, std::move(excluded), health, told));
    if (!done) co_return core::fail(std::move(done).error());
    co_return 0;
  }
  Table table({"Kind", "Impact", "Finding id", "Description", "URLs", "%"});
  table.right_align(4);
  table.right_align(5);
  for (const service::IssueEntry& e : summary->issues) {
    table.add_row({std::string(kind_text(e.kind)), std::string(impact_text(e.priority)), e.id,
                   e.tab_label + ": " + e.description, std::to_string(e.urls),
                   one_decimal(share_of_urls(e.urls, summary->total_urls))});
  }
  // The table comes before the check of the analysis, so the findings known so far are shown even
  // when the totals are pending.
  if (auto done = layout_table_columns(table, 90); !done) co_return core::fail(std::move(done).error());
  if (!told.analysis_done) {
    // Site-wide findings and the totals are the analysis's.
    auto done = print_line(std::to_string(summary->total_urls) +
                           " URLs crawled: the analysis has not run, so the site-wide findings, the totals and the "
                           "health score are pending");
    if (!done) co_return core::fail(std::move(done).error());
    // A pending analysis is no failure: the command ends with 0, before the totals and the score.
    co_return 0;
  }
  auto done = print_line(std::to_string(summary->total_urls) + " URLs crawled: " + std::to_string(summary->errors) +
                         " errors, " + std::to_string(summary->notices) + " notices, " +
                         std::to_string(summary->improvements) + " improvements");
  if (!done) co_return core::fail(std::move(done).error());
  // The same condition as in summary_json, so text and JSON agree on when a score is shown.
  // Otherwise the line is left out without a word.
  if (health && service::health_told(told, *health)) {
    done = print_line("health score " + std::to_string(health->score) + "/100: " +
                      std::to_string(health->pages_with_errors) + " of " + std::to_string(health->html_pages) +
                      " HTML pages have at least one error");
    if (!done) co_return core::fail(std::move(done).error());
  }
  co_return 0;
}

}  // namespace quarnel::cli
