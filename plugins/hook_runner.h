// The hook runner: the one place where the host enters a plug-in script. A
// call runs one hook function in the plug-in's engine under a deadline and
// an operation budget kept in the thread's slot, turns every way it can go
// wrong into a HookFailure of one of six kinds, converts what the hook
// returned into host records, and keeps the plug-in's statistics, switching
// it off after a run of failures.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/value.h"
#include "core/result.h"
#include "plugins/call_limits.h"
#include "plugins/limits.h"
#include "plugins/loaded_plugin.h"
#include "plugins/rhai/error.h"
#include "plugins/rhai/value.h"

namespace quarnel::store {
class CrawlReader;
}

namespace quarnel::plugins {

enum class FindingKind : std::uint8_t { error, notice, improvement };
enum class Impact : std::uint8_t { low, medium, high };

// Trimmed, ASCII case ignored: error|issue, notice|warning, improvement|opportunity.
std::optional<FindingKind> parse_finding_kind(std::string_view text);
std::string_view finding_kind_name(FindingKind kind);  // "error", "notice", "improvement"
std::string_view impact_name(Impact impact);            // "low", "medium", "high"

struct PluginIssue {
  std::string id;  // "plugin.<plugin id>.<issue id>"
  FindingKind kind = FindingKind::error;
  Impact impact = Impact::medium;
  std::string description;
  std::string fix;
  std::optional<std::string> detail;
  std::optional<std::string> url;
  friend bool operator==(const PluginIssue&, const PluginIssue&) = default;
};

struct PageHookOutput {
  core::json::Object columns;  // declared column id -> value, in the order stored
  std::vector<PluginIssue> issues;
};

struct PluginTab {
  std::string plugin_id;
  std::string title;  // the manifest's tab_title, else its name
  std::vector<std::string> headers;
  std::vector<std::vector<core::json::Value>> rows;  // each as long as headers
  // What the plug-in says of its rows ("4 pages are not listed: ..."), shown
  // with the table; none when the hook gives no `note`.
  std::optional<std::string> note;
};

// The context map of on_load, on_crawl_complete and on_tab_activate.
rhai::Value build_hook_context(const LoadedPlugin& plugin, bool with_site);

core::Result<PluginIssue, std::string> read_plugin_issue(const LoadedPlugin& plugin, const rhai::Value& value);
// The first `max_issues` elements; the first bad one fails the whole list.
core::Result<std::vector<PluginIssue>, std::string> read_issue_list(const LoadedPlugin& plugin,
                                                                    const rhai::Value& value);

core::Result<PageHookOutput, std::string> convert_page_output(LoadedPlugin& plugin, const rhai::Value& value);
core::Result<std::vector<PluginIssue>, std::string> convert_crawl_output(const LoadedPlugin& plugin,
                                                                         const rhai::Value& value);
// `pages` is the crawl's page count: a tab's rows may take as much more room
// as the hook was given to build them.
core::Result<PluginTab, std::string> convert_tab_output(const LoadedPlugin& plugin, const rhai::Value& value,
                                                        std::uint64_t pages = 0);

FailureKind classify_failure(const rhai::EvalError& error);

// The four uses. Each runs the hook under its limits (on_page: the page
// limits; the others: the hook limits), with the thread's slots restored
// afterwards, and updates the plug-in's statistics.
core::Result<void, HookFailure> call_hook_on_load(LoadedPlugin& plugin);
core::Result<PageHookOutput, HookFailure> call_hook_on_page(LoadedPlugin& plugin, rhai::Value page,
                                                            const std::string& url);
// `extras`: the seat of the pass's shared page walk and the stored columns;
// `stop`, once asked, ends the call at its next operations with the message
// kHookStopped, which the plug-in's statistics do not count.
core::Result<std::vector<PluginIssue>, HookFailure> call_hook_on_crawl_complete(LoadedPlugin& plugin,
                                                                                store::CrawlReader& crawl,
                                                                                SiteExtras extras = {},
                                                                                std::stop_token stop = {});
core::Result<PluginTab, HookFailure> call_hook_on_tab_activate(LoadedPlugin& plugin, store::CrawlReader& crawl);

}  // namespace quarnel::plugins
