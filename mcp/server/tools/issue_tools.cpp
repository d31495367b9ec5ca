// list_filters, list_issues and get_issue_urls: the filter ids, the findings
// of a crawl and the URLs of one finding.
#include "analysis/finding_catalogue.h"
#include "mcp/params/answer_trim.h"
#include "mcp/params/status_answers.h"
#include "mcp/server/crawl_answers.h"
#include "mcp/server/listing_answers.h"
#include "mcp/server/mcp_server.h"
#include "mcp/server/tools/handler_support.h"
#include "mcp/server/tools/tool_handlers.h"

namespace quarnel::mcp {

namespace json = core::json;

namespace {

constexpr std::string_view kCatalogueNote =
    "pass crawl_id for live counts; plugin issues appear only with a crawl (tab `plugins`)";

// Builds the answer from the catalogue alone, without a crawl. With no `tab` every tab is
// included; otherwise entries of other tabs are skipped. A vector with a linear search is used
// because a map would sort the tabs and lose the catalogue's order.
json::Value catalogue_tabs(const std::optional<std::string>& tab) {
  // Tabs in the order the catalogue first names them.
  std::vector<std::pair<std::string, json::Array>> groups;
  for (const analysis::FilterDef& def : analysis::filter_catalogue()) {
    const std::string key(core::tab_key(def.tab));
    if (tab && *tab != key) continue;
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
    if (group == groups.end()) group = groups.emplace(groups.end(), key, json::Array{});
    json::Object entry{{"id", def.id}, {"filter", def.name}, {"issue", def.is_finding}};
    // Only findings carry a kind and an impact; for a plain filter the two keys are left out, not
    // set to null.
    if (def.is_finding) {
      entry.insert_or_assign("kind", analysis::issue_kind_label(def.kind));
      entry.insert_or_assign("impact", analysis::priority_label(def.priority));
    }
    group->second.emplace_back(std::move(entry));
  }
  json::Array tabs;
  for (auto& [key, filters] : groups) tabs.emplace_back(json::Object{{"filters", std::move(filters)}, {"tab", key}});
  return tabs;
}

}  // namespace

// A bad tab name fails before anything is read. After that the presence of `crawl_id` picks the
// source: the fixed catalogue without it, the crawl's own counts with it. Both compare tabs by the
// key parsed here, not by the caller's spelling.
Awaitable<ToolOutcome> handle_list_filters(McpServer& server, ListFiltersParams params) {
  std::optional<std::string> tab;
  if (params.tab) {
    auto parsed = parse_tab_id(*params.tab);
    if (!parsed) co_return core::fail(std::move(parsed).error());
    tab = std::string(core::tab_key(*parsed));
  }
  if (!params.crawl_id) {
    co_return json::Value(json::Object{{"tabs", catalogue_tabs(tab)}, {"note", kCatalogueNote}});
  }
  // Only an absent id selects the catalogue. A blank one is trimmed to an empty string and still
  // goes to the service as an id.
  const std::string id = trimmed(*params.crawl_id);
  auto groups = co_await server.service().list_filters(id);
  if (!groups) co_return service_failure(std::move(groups).error());
  const bool include_empty = params.include_empty.value_or(false);
  json::Array tabs;
  for (const service::TabFilters& group : *groups) {
    if (tab && *tab != group.tab) continue;
    tabs.emplace_back(json::Object{{"tab", group.tab},
                                   {"label", group.label},
                                   {"total", group.count},
                                   {"filters", filter_entries(group.filters, include_empty)}});
  }
  co_return json::Value(json::Object{{"crawl_id", id}, {"tabs", std::move(tabs)}});
}

// Joins three reads of the same crawl into one answer. The counts and the status are required, and
// a failure of either ends the call.
Awaitable<ToolOutcome> handle_list_issues(McpServer& server, ListIssuesParams params) {
  const std::string id = trimmed(params.crawl_id);
  IssueQuery query;
  if (params.tab) {
    auto parsed = parse_tab_id(*params.tab);
    if (!parsed) co_return core::fail(std::move(parsed).error());
    query.tab = std::string(core::tab_key(*parsed));
  }
  if (params.kind) query.kind = static_cast<std::uint8_t>(to_system(*params.kind));
  if (params.min_impact) query.min_impact = static_cast<std::uint8_t>(to_system(*params.min_impact));
  query.offset = params.offset.value_or(0);
  query.limit = page_limit(params.limit, 100, 300);
  query.include_fix = params.include_fix.value_or(false);
  auto summary = co_await server.service().issue_counts(id);
  if (!summary) co_return service_failure(std::move(summary).error());
  // The tool reports the base of its shares, the internal HTML pages; the
  // crawl resource keeps the crawl's URL total.
  summary->total_urls = summary->html_pages;
  std::optional<service::CrawlOverview> overview;
  // The overview is optional: if it cannot be read, the error is dropped and the answer is built
  // without it.
  if (auto read = co_await server.service().crawl_overview(id)) overview = std::move(*read);
  auto status = co_await server.service().crawl_status(id);
  if (!status) co_return service_failure(std::move(status).error());
  co_return issues_answer(id, *summary, overview, query, status->told);
}

// Returns one page of rows for a finding. Offset and limit count rows while `total` counts URLs,
// so a caller has to page by `next_offset` and cannot work out the end from `total`.
Awaitable<ToolOutcome> handle_get_issue_urls(McpServer& server, IssueUrlsParams params) {
  const std::string id = trimmed(params.crawl_id);
  const std::string issue = trimmed(params.issue_id);
  const std::uint64_t offset = params.offset.value_or(0);
  const std::uint64_t limit = page_limit(params.limit, 50, 200);
  // One row more than the page shows whether rows remain: `total` counts
  // URLs, and a URL with several details gives several rows.
  auto page = co_await server.service().issue_urls(id, issue, limit + 1, offset);
  if (!page) co_return service_failure(std::move(page).error());
  // With a limit of 50 the service is asked for 51 rows. If 51 come back, the last is cut off and,
  // from offset 100, `next_offset` is 150. If 50 or fewer come back, nothing is cut and
  // `next_offset` is null. The cut must come before `returned` is taken, or the next page would
  // skip a row.
  const bool more = page->rows.size() > limit;
  if (more) page->rows.resize(limit);
  const std::uint64_t returned = page->rows.size();
  // Null for an id the catalogue does not hold. The rows are still returned then, with
  // `description` and `fix` set to null.
  const analysis::FilterDef* def = analysis::find_filter(issue);
  json::Value answer = json::Object{
      {"crawl_id", id},
      {"issue_id", issue},
      {"total", page->total},
      {"offset", offset},
      {"returned", returned},
      {"next_offset", more ? json::Value(offset + returned) : json::Value()},
      {"description", def ? json::Value(def->description) : json::Value()},
      {"fix", def ? json::Value(def->fix) : json::Value()},
      {"urls", issue_url_entries(page->rows)},
  };
  // Works on the answer in place, so it has to run after all the fields are set.
  trim_answer(answer);
  co_return answer;
}

}  // namespace quarnel::mcp
