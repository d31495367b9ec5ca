// `issues`: the finding summary of a crawl with its totals and health, or
// the URLs of one finding.
#include <cstdio>

#include "analysis/finding_catalogue.h"
#include "cli/commands/console_output.h"
#include "cli/commands/crawl_arg.h"
#include "cli/commands/dispatcher.h"
#include "cli/commands/open_service.h"
#include "cli/commands/query_commands.h"
#include "core/json/writer.h"
#include "service/service.h"

namespace quarnel::cli {
namespace {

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

void optional_string(core::json::Writer& out, const std::optional<std::string>& text) {
  if (text) {
    out.string(*text);
  } else {
    out.null();
  }
}

std::string summary_json(const service::IssueSummary& s, const std::vector<std::string>& excluded,
                         const std::optional<service::CrawlOverview>& health) {
  std::string text;
  core::json::Writer out(text, core::json::Form::pretty, core::json::FloatStyle::record);
  out.begin_object();
  out.key("total_urls");
  out.unsigned_integer(s.html_pages);
  out.key("issues");
  out.begin_array();
  for (const service::IssueEntry& e : s.issues) {
    out.begin_object();
    out.key("id");
    out.string(e.id);
    out.key("tab");
    out.string(e.tab);
    out.key("tab_label");
    out.string(e.tab_label);
    out.key("filter");
    out.string(e.label);
    out.key("kind");
    out.string(kind_text(e.kind));
    out.key("impact");
    out.string(impact_text(e.priority));
    out.key("description");
    out.string(e.description);
    out.key("fix");
    out.string(e.fix);
    out.key("count");
    out.unsigned_integer(e.urls);
    out.key("percent");
    out.floating(e.share);
    out.key("plugin_id");
    optional_string(out, e.plugin);
    out.key("priority_sum");
    if (e.priority_sum) {
      out.floating(*e.priority_sum);
    } else {
      out.null();
    }
    out.end_object();
  }
  out.end_array();
  out.key("error_count");
  out.unsigned_integer(s.errors);
  out.key("notice_count");
  out.unsigned_integer(s.notices);
  out.key("improvement_count");
  out.unsigned_integer(s.improvements);
  out.key("excluded_patterns");
  out.begin_array();
  for (const std::string& p : excluded) out.string(p);
  out.end_array();
  out.key("priority_source");
  optional_string(out, s.priority_source);
  out.key("priority_column");
  optional_string(out, s.priority_column);
  out.key("health");
  if (health) {
    out.begin_object();
    out.key("score");
    out.unsigned_integer(health->score);
    out.key("level");
    out.string(exporting::health_level_text(health->level));
    out.key("pages");
    out.unsigned_integer(health->html_pages);
    out.key("pages_with_errors");
    out.unsigned_integer(health->pages_with_errors);
    out.key("by_tab");
    out.begin_array();
    for (const auto& [tab, pages] : health->pages_with_errors_by_tab) {
      out.begin_array();
      out.string(tab);
      out.unsigned_integer(pages);
      out.end_array();
    }
    out.end_array();
    out.end_object();
  } else {
    out.null();
  }
  out.end_object();
  return text;
}

// The patterns that keep URLs out of the counts: the settings', then the
// crawl's own.
boost::asio::awaitable<std::vector<std::string>> excluded_patterns(const service::Service& service,
                                                                   const std::string& id) {
  std::vector<std::string> patterns = service.settings().issue_exclude_patterns;
  std::string config_id = id;
  auto config = co_await service.crawl_config(std::move(config_id));
  if (config) {
    for (const std::string& p : config->issue_exclude_url_patterns) {
      if (std::find(patterns.begin(), patterns.end(), p) == patterns.end()) patterns.push_back(p);
    }
  }
  co_return patterns;
}

}  // namespace

boost::asio::awaitable<Answer> cmd_issues(const IssuesArgs& args, const CliContext& context) {
  auto service = open_service(context);
  if (!service) co_return core::fail(std::move(service).error());
  auto id = co_await resolve_crawl_arg(*service, args.crawl);
  if (!id) co_return core::fail(std::move(id).error());
  if (args.id) co_return core::fail(not_available("issues --id"));

  std::string summary_id = *id;
  auto summary = co_await service->issue_counts(std::move(summary_id));
  if (!summary) co_return core::fail(from_service_error(summary.error()));
  if (args.kind) {
    std::erase_if(summary->issues, [&](const service::IssueEntry& e) { return kind_text(e.kind) != *args.kind; });
  }
  std::string overview_id = *id;
  auto overview = co_await service->crawl_overview(std::move(overview_id));
  std::optional<service::CrawlOverview> health;
  if (overview) health = std::move(*overview);  // without it the summary goes on

  if (context.json) {
    const std::vector<std::string> excluded = co_await excluded_patterns(*service, *id);
    auto done = print_line(summary_json(*summary, excluded, health));
    if (!done) co_return core::fail(std::move(done).error());
    co_return 0;
  }
  Table table({"Kind", "Impact", "Finding id", "Description", "URLs", "%"});
  table.right_align(4);
  table.right_align(5);
  for (const service::IssueEntry& e : summary->issues) {
    table.add_row({std::string(kind_text(e.kind)), std::string(impact_text(e.priority)), e.id,
                   e.tab_label + ": " + e.description, std::to_string(e.urls), one_decimal(e.share)});
  }
  if (auto done = layout_table_columns(table, 90); !done) co_return core::fail(std::move(done).error());
  auto done = print_line(std::to_string(summary->html_pages) + " URLs crawled: " + std::to_string(summary->errors) +
                         " errors, " + std::to_string(summary->notices) + " notices, " +
                         std::to_string(summary->improvements) + " improvements");
  if (!done) co_return core::fail(std::move(done).error());
  if (health && health->html_pages != 0) {
    done = print_line("health score " + std::to_string(health->score) + "/100: " +
                      std::to_string(health->pages_with_errors) + " of " + std::to_string(health->html_pages) +
                      " HTML pages have at least one error");
    if (!done) co_return core::fail(std::move(done).error());
  }
  co_return 0;
}

}  // namespace quarnel::cli
