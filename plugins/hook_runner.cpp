/*
 * Runs a plug-in's script hooks and turns what they return into typed results. Each call_hook
 * function builds the argument and gives run_hook a converter; run_hook sets the limits and the
 * thread's slots, calls the engine, then converts the value while those limits still stand.
 * Converters report a malformed result as an error string and an oversized one by throwing
 * ResultTooLarge, and run_hook makes a HookFailure of either. Outcomes are counted in the
 * plug-in's stats, where a run of failures can switch it off.
 */
#include "plugins/hook_runner.h"

#include <chrono>
#include <exception>

#include "core/json/json.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "plugins/api/json_values.h"
#include "plugins/api/site.h"
#include "plugins/call_limits.h"
#include "store/crawl_reader.h"
#include "plugins/rhai/cycle_scope.h"
#include "plugins/rhai/format.h"

namespace quarnel::plugins {

namespace json = core::json;
using rhai::Value;

namespace {

// A result whose JSON form passes the memory limit: the hook fails as
// DataTooLarge. Not a std::exception, so no conversion step takes it for its own.
struct ResultTooLarge {
  std::string message;
};

// What the JSON forms of one hook result may hold together.
struct ResultBudget {
  std::size_t left;
  // Charges the value's serialized size to the shared budget: with 1000 bytes left, a 300-byte
  // column leaves 700 for the next one. An oversized value throws ResultTooLarge, any other
  // conversion error a std::runtime_error, so callers can tell the two apart.
  json::Value convert(const Value& value, const std::string& what) {
    auto converted = to_json_value(value, left);
    if (!converted && converted.error().too_large) {
      throw ResultTooLarge{what + ": " + std::string(kJsonTooLarge)};
    }
    if (!converted) throw std::runtime_error(what + ": " + converted.error().message);
    // Capped at what is left, since the unsigned count would otherwise wrap round to a huge
    // budget.
    left -= std::min(left, json::serialize(*converted).size());
    return std::move(*converted);
  }
};

ResultBudget result_budget(const LoadedPlugin& plugin) {
  return ResultBudget{script_memory_limit(plugin.limits.max_string_size)};
}

bool valid_issue_id(std::string_view id) {
  if (id.empty()) return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// A key whose value is not a string counts as absent.
std::optional<std::string> string_member(const rhai::MapObj& m, std::string_view key) {
  const Value* v = m.find(key);
  if (!v || !v->is_string()) return std::nullopt;
  return std::string(v->string_view());
}

// An undeclared column is neither converted nor charged to the budget, so a stray key cannot fail
// the hook. A second value for the same id replaces the first, though both have been charged.
void store_column(LoadedPlugin& plugin, const std::string& id, const Value& value, PageHookOutput& out,
                  ResultBudget& budget) {
  bool declared = false;
  for (const ColumnSpec& c : plugin.manifest.columns) declared |= c.id == id;
  if (!declared) {
    if (plugin.warn_once("col:" + id)) {
      plugin.state->log(PluginLogLevel::warn, "ignoring undeclared column '" + id + "' (declare it in the manifest)");
    }
    return;
  }
  out.columns.insert_or_assign(id, budget.convert(value, "column '" + id + "'"));
}

struct Timer {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::uint64_t micros() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
  }
};

// Counts the call; on failure records it and switches the plug-in off when
// it failed too often in a row.
void account(LoadedPlugin& plugin, const Timer& timer, const HookFailure* failure) {
  bool disabled_now = false;
  std::string reason;
  {
    std::lock_guard lock(plugin.stats_mutex);
    PluginStats& s = plugin.stats;
    ++s.calls;
    s.total_micros += timer.micros();
    if (!failure) {
      // One success clears the run: with a threshold of 3, two failures and a success leave three
      // new failures to go.
      s.consecutive_errors = 0;
    } else {
      ++s.errors;
      ++s.consecutive_errors;
      s.last_error = failure->message;
      const std::uint32_t threshold = plugin.limits.auto_disable_after;
      // A threshold of 0 turns this off. Checking `enabled` under the lock lets just one of
      // several calls failing at once make the switch and report it.
      if (threshold != 0 && s.consecutive_errors >= threshold && plugin.enabled.load()) {
        plugin.enabled.store(false);
        s.disabled_reason = auto_disabled_reason(threshold, failure->message);
        reason = *s.disabled_reason;
        disabled_now = true;
      }
    }
  }
  // The log and the callback come after the lock is released, so a callback that takes stats_mutex
  // itself does not deadlock; `reason` was copied for it.
  if (!disabled_now) return;
  plugin.state->log(PluginLogLevel::error, "plugin auto-disabled after repeated failures");
  if (plugin.on_auto_disable) plugin.on_auto_disable(plugin.manifest.id, reason);
}

HookFailure failure_of(const LoadedPlugin& plugin, std::string_view hook, const std::optional<std::string>& url,
                       FailureKind kind, std::string message) {
  return HookFailure{plugin.manifest.id, std::string(hook), std::move(message), url, kind};
}

// Runs `hook` with `arg` under the limits, then `convert` on its value.
// A set `stop` ends the call at its next operations.
template <class T, class Convert>
core::Result<T, HookFailure> run_hook(LoadedPlugin& plugin, std::string_view hook, Value arg,
                                      store::CrawlReader* site, const std::optional<std::string>& url,
                                      Convert&& convert, SiteExtras extras = {}, std::stop_token stop = {}) {
  const bool page = hook == "on_page";
  // The store as the last call in any process left it.
  plugin.state->refresh(page);
  Timer timer;
  // Held in microseconds so that per-page shares below a millisecond add up; the sum is cut to
  // whole milliseconds only when the deadline is made.
  auto timeout = std::chrono::duration_cast<std::chrono::microseconds>(page ? plugin.limits.page_timeout
                                                                            : plugin.limits.hook_timeout);
  std::uint64_t budget = page ? plugin.limits.page_max_operations : plugin.limits.hook_max_operations;
  // A local copy, so the widening below holds for this call alone.
  rhai::EngineLimits engine_limits = plugin.engine->limits();
  // Whole-crawl hooks get room in proportion to the crawl: a base of 1,000,000 operations and 50
  // per page give 1,025,000 for 500 pages. If the count fails, the base limits apply.
  if (site && !page) {
    auto counted = site->page_count();
    const std::uint64_t pages = counted ? *counted : 0;
    const PluginLimits& per = plugin.limits;
    // A limit of 0 (none) stays none.
    if (timeout.count() != 0) timeout += per.hook_time_per_page * static_cast<std::int64_t>(pages);
    if (budget != 0) budget += per.hook_operations_per_page * pages;
    if (engine_limits.max_operations != 0) engine_limits.max_operations = budget;
    auto widen = [&](std::size_t& limit, std::size_t per_page) {
      if (limit != 0) limit += static_cast<std::size_t>(pages) * per_page;
    };
    widen(engine_limits.max_array_size, per.hook_elements_per_page);
    widen(engine_limits.max_map_size, per.hook_elements_per_page);
    widen(engine_limits.max_memory, per.hook_bytes_per_page);
  }
  std::optional<HookFailure> failure;
  std::optional<T> result;
  {
    // Closed last: by then the call's values, its result and its error are
    // all let go, and what still holds only itself is freed.
    rhai::CycleScope cycles;
    // The deadline is taken here, after the page count, so a slow count does not eat into the
    // script's time.
    CallLimits call = limits_from_now(std::chrono::duration_cast<std::chrono::milliseconds>(timeout), budget);
    call.stop = stop;
    ScopedCallLimits limits(std::move(call));
    std::optional<ScopedSiteContext> site_scope;
    // The site value in the hook's context is built without a crawl, so the reader has to be in
    // the thread's slot before the script runs.
    if (site) site_scope.emplace(site, extras);
    try {
      std::vector<Value> args;
      args.push_back(std::move(arg));
      auto out = plugin.engine->call_fn(*plugin.script, hook, std::move(args), engine_limits);
      if (!out) {
        const rhai::EvalError* e = &out.error();
        // A failure inside the hook itself is reported as that failure,
        // not wrapped in a call error naming the hook.
        if (e->kind == rhai::ErrorKind::in_function_call && e->function == hook && e->inner) e = e->inner.get();
        failure = failure_of(plugin, hook, url, classify_failure(*e), e->to_string());
      } else {
        // Conversion runs inside the same try and scopes, so the call's limits still stand and
        // whatever it throws becomes this hook's failure.
        auto converted = convert(*out);
        if (converted) {
          result.emplace(std::move(*converted));
        } else {
          failure = failure_of(plugin, hook, url, FailureKind::Script, converted.error());
        }
      }
    } catch (const ResultTooLarge& e) {
      failure = failure_of(plugin, hook, url, FailureKind::DataTooLarge, e.message);
    } catch (const std::bad_alloc&) {
      // The plug-in fails alone; the crawl and the other plug-ins go on.
      failure = failure_of(plugin, hook, url, FailureKind::DataTooLarge, "out of memory");
    } catch (const std::exception& e) {
      failure = failure_of(plugin, hook, url, FailureKind::Panic, e.what()[0] ? e.what() : "panic");
    } catch (...) {
      failure = failure_of(plugin, hook, url, FailureKind::Panic, "panic");
    }
  }
  // A call cut off by a stop says nothing of its plug-in.
  if (failure && stop.stop_requested()) {
    // Returning here skips account(), so stopped calls do not push a plug-in towards being
    // switched off. A hook that succeeded in spite of the stop does not come here: it keeps its
    // result and is counted as usual.
    failure->message = std::string(kHookStopped);
    return core::fail(std::move(*failure));
  }
  account(plugin, timer, failure ? &*failure : nullptr);
  if (failure) return core::fail(std::move(*failure));
  return std::move(*result);
}

}  // namespace

// Synonyms are folded together, so `Warning` gives notice and `opportunity` improvement. Unknown
// text gives nullopt, which read_plugin_issue turns into an error instead of a default.
std::optional<FindingKind> parse_finding_kind(std::string_view text) {
  const std::string k = core::text::ascii_lower(core::text::trim_white_space(text));
  if (k == "error" || k == "issue") return FindingKind::error;
  if (k == "notice" || k == "warning") return FindingKind::notice;
  if (k == "improvement" || k == "opportunity") return FindingKind::improvement;
  return std::nullopt;
}

// Gives the spelling that parse_finding_kind reads back to the same kind; a value outside the
// cases falls through to `error`.
std::string_view finding_kind_name(FindingKind kind) {
  switch (kind) {
    case FindingKind::error:
      return "error";
    case FindingKind::notice:
      return "notice";
    case FindingKind::improvement:
      return "improvement";
  }
  return "error";
}

std::string_view impact_name(Impact impact) {
  switch (impact) {
    case Impact::low:
      return "low";
    case Impact::medium:
      return "medium";
    case Impact::high:
      return "high";
  }
  return "medium";
}

// `with_site` goes together with a reader passed to run_hook: the crawl hooks have both, on_load
// neither.
Value build_hook_context(const LoadedPlugin& plugin, bool with_site) {
  Value ctx = Value::map();
  rhai::MapObj& m = ctx.mut_map();
  m.set("plugin_id", Value::string(std::string_view(plugin.manifest.id)));
  m.set("plugin_name", Value::string(std::string_view(plugin.manifest.name)));
  m.set("api_version", Value::integer(1));
  m.set("settings", from_json_value(json::Value(plugin.state->settings())));
  if (with_site) m.set("site", make_site_value());
  return ctx;
}

// Only `id` is required. A string `kind` or `impact` must be a known word or the issue is refused,
// while a value of another type counts as absent and leaves the default of PluginIssue.
core::Result<PluginIssue, std::string> read_plugin_issue(const LoadedPlugin& plugin, const Value& value) {
  if (!value.is_map()) return core::fail(std::string("issue must be a map"));
  const rhai::MapObj& m = value.map_obj();
  auto id = string_member(m, "id");
  if (!id) return core::fail(std::string("issue is missing a string `id`"));
  if (!valid_issue_id(*id)) return core::fail("invalid issue id '" + *id + "' (use letters, digits, _ - .)");
  PluginIssue issue;
  if (auto kind = string_member(m, "kind")) {
    auto parsed = parse_finding_kind(*kind);
    if (!parsed) return core::fail("invalid issue kind '" + *kind + "' (error|notice|improvement)");
    issue.kind = *parsed;
  }
  auto impact = string_member(m, "impact");
  // `priority` is looked at only when `impact` is absent or not a string, so `impact` wins when
  // both are given.
  if (!impact) impact = string_member(m, "priority");
  if (impact) {
    const std::string lower = core::text::ascii_lower(*impact);
    if (lower == "low") {
      issue.impact = Impact::low;
    } else if (lower == "medium") {
      issue.impact = Impact::medium;
    } else if (lower == "high") {
      issue.impact = Impact::high;
    } else {
      return core::fail("invalid issue impact '" + *impact + "' (low|medium|high)");
    }
  }
  // With the plug-in's id inside, `short-title` from plug-in `seo` becomes
  // `plugin.seo.short-title`, apart from the same word used by another plug-in.
  issue.id = "plugin." + plugin.manifest.id + "." + *id;
  issue.description = string_member(m, "description").value_or("");
  issue.fix = string_member(m, "fix").value_or("");
  issue.detail = string_member(m, "detail");
  issue.url = string_member(m, "url");
  return issue;
}

// One malformed issue refuses the whole list. Items past max_issues are dropped unread, so with a
// cap of 100 a bad item at index 120 causes no error.
core::Result<std::vector<PluginIssue>, std::string> read_issue_list(const LoadedPlugin& plugin, const Value& value) {
  if (!value.is_array()) return core::fail(std::string("`issues` must be an array"));
  std::vector<PluginIssue> out;
  const auto& items = value.arr().items;
  const std::size_t n = std::min(items.size(), plugin.limits.max_issues);
  for (std::size_t i = 0; i < n; ++i) {
    auto issue = read_plugin_issue(plugin, items[i]);
    if (!issue) return core::fail(std::move(issue).error());
    out.push_back(std::move(*issue));
  }
  return out;
}

// Returning () means no output and is no error. The `columns` map is read before the result's own
// keys, so a column given in both places ends with the top-level value; both passes share one
// budget.
core::Result<PageHookOutput, std::string> convert_page_output(LoadedPlugin& plugin, const Value& value) {
  PageHookOutput out;
  if (value.is_unit()) return out;
  ResultBudget budget = result_budget(plugin);
  if (!value.is_map()) return core::fail(std::string("on_page must return () or a map"));
  const rhai::MapObj& m = value.map_obj();
  try {
    if (const Value* columns = m.find("columns"); columns && !columns->is_unit()) {
      if (!columns->is_map()) return core::fail(std::string("`columns` must be a map"));
      for (const auto& [id, v] : columns->map_obj().entries()) {
        store_column(plugin, std::string(id.view()), v, out, budget);
      }
    }
    // A declared column may also be a key of the result itself.
    for (const auto& [key, v] : m.entries()) {
      const std::string_view k = key.view();
      // A declared column with one of these two ids can be filled only through the `columns` map.
      if (k == "columns" || k == "issues") continue;
      for (const ColumnSpec& c : plugin.manifest.columns) {
        if (c.id == k) store_column(plugin, c.id, v, out, budget);
      }
    }
  } catch (const std::runtime_error& e) {
    // As an error string this becomes a Script failure; left to run_hook's general handler it
    // would be a Panic. ResultTooLarge is not caught here and travels on to run_hook.
    return core::fail(std::string(e.what()));
  }
  if (const Value* issues = m.find("issues"); issues && !issues->is_unit()) {
    auto list = read_issue_list(plugin, *issues);
    if (!list) return core::fail(std::move(list).error());
    out.issues = std::move(*list);
  }
  return out;
}

// A map without `issues`, or with () there, gives an empty list just as a plain () does; a string
// or a number fails the hook.
core::Result<std::vector<PluginIssue>, std::string> convert_crawl_output(const LoadedPlugin& plugin,
                                                                         const Value& value) {
  if (value.is_unit()) return std::vector<PluginIssue>{};
  if (value.is_array()) return read_issue_list(plugin, value);
  if (value.is_map()) {
    const Value* issues = value.map_obj().find("issues");
    if (!issues || issues->is_unit()) return std::vector<PluginIssue>{};
    return read_issue_list(plugin, *issues);
  }
  return core::fail(std::string("on_crawl_complete must return (), an array of issues or a map"));
}

core::Result<PluginTab, std::string> convert_tab_output(const LoadedPlugin& plugin, const Value& value,
                                                        std::uint64_t pages) {
  if (!value.is_map()) return core::fail(std::string("on_tab_activate must return #{ headers: [...], rows: [[...]] }"));
  const rhai::MapObj& m = value.map_obj();
  const Value* headers = m.find("headers");
  if (!headers || !headers->is_array()) return core::fail(std::string("`headers` must be an array"));
  PluginTab tab;
  tab.plugin_id = plugin.manifest.id;
  tab.title = plugin.manifest.tab_title.value_or(plugin.manifest.name);
  ResultBudget budget = result_budget(plugin);
  // The byte budget grows with the crawl, like the memory limit in run_hook: 1000 pages at 200
  // bytes each add 200,000 bytes.
  budget.left += static_cast<std::size_t>(pages) * plugin.limits.hook_bytes_per_page;
  for (const Value& h : headers->arr().items) {
    std::string text;
    if (!rhai::append_display(text, h, plugin.limits.max_string_size)) {
      // Thrown, not returned, since run_hook reports a returned error string as Script and not as
      // DataTooLarge.
      throw ResultTooLarge{"a header: Length of string exceeds maximum limit"};
    }
    tab.headers.push_back(std::move(text));
  }
  const Value* rows = m.find("rows");
  if (!rows) return core::fail(std::string("`rows` is missing"));
  if (!rows->is_array()) return core::fail(std::string("`rows` must be an array"));
  const auto& items = rows->arr().items;
  const std::size_t n = std::min(items.size(), plugin.limits.max_tab_rows);
  const std::size_t width = tab.headers.size();
  tab.rows.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!items[i].is_array()) return core::fail(std::string("every row must be an array"));
    const auto& cells = items[i].arr().items;
    std::vector<json::Value> row;
    row.reserve(width);
    // Each row is fitted to the header count: with 3 headers, a row of 2 cells gets an empty third
    // and a row of 5 loses its last two.
    for (std::size_t c = 0; c < width; ++c) {
      if (c < cells.size()) {
        auto cell = to_json_value(cells[c], budget.left);
        // Size is the only cell error that fails the tab; a cell that cannot be converted for
        // another reason becomes an empty value.
        if (!cell && cell.error().too_large) throw ResultTooLarge{"a cell: " + std::string(kJsonTooLarge)};
        if (cell) budget.left -= std::min(budget.left, json::serialize(*cell).size());
        row.push_back(cell ? std::move(*cell) : json::Value());
      } else {
        row.emplace_back();
      }
    }
    tab.rows.push_back(std::move(row));
  }
  if (const Value* note = m.find("note"); note && !note->is_unit()) {
    std::string text;
    if (!rhai::append_display(text, *note, plugin.limits.max_string_size)) {
      throw ResultTooLarge{"the note: Length of string exceeds maximum limit"};
    }
    if (!text.empty()) tab.note = std::move(text);
  }
  return tab;
}

// Judges by the innermost error, as a limit hit deep in nested calls would otherwise be hidden by
// the call errors wrapped round it.
FailureKind classify_failure(const rhai::EvalError& error) {
  const rhai::EvalError& e = error.innermost();
  switch (e.kind) {
    case rhai::ErrorKind::too_many_operations:
      return FailureKind::OperationLimit;
    case rhai::ErrorKind::stack_overflow:
      return FailureKind::StackOverflow;
    case rhai::ErrorKind::data_too_large:
      return FailureKind::DataTooLarge;
    case rhai::ErrorKind::terminated:
      // The token tells terminations apart: the budget token means too many operations, anything
      // else counts as Timeout, the stop token included.
      if (e.value.is_string() && e.value.string_view() == kBudgetToken) return FailureKind::OperationLimit;
      return FailureKind::Timeout;
    case rhai::ErrorKind::system:
      return FailureKind::Panic;
    default:
      return FailureKind::Script;
  }
}

core::Result<void, HookFailure> call_hook_on_load(LoadedPlugin& plugin) {
  auto r = run_hook<bool>(plugin, "on_load", build_hook_context(plugin, false), nullptr, std::nullopt,
                          [](const Value&) -> core::Result<bool, std::string> { return true; });
  // Set after a failure too, so the flag says that the hook was tried, not that it worked.
  plugin.loaded_hook_ran.store(true);
  if (!r) return core::fail(std::move(r).error());
  return {};
}

// Passes no reader, so the limits are not widened, and gives the url so that a failure names its
// page.
core::Result<PageHookOutput, HookFailure> call_hook_on_page(LoadedPlugin& plugin, Value page, const std::string& url) {
  return run_hook<PageHookOutput>(plugin, "on_page", std::move(page), nullptr, url,
                                  [&](const Value& v) { return convert_page_output(plugin, v); });
}

core::Result<std::vector<PluginIssue>, HookFailure> call_hook_on_crawl_complete(LoadedPlugin& plugin,
                                                                                store::CrawlReader& crawl,
                                                                                SiteExtras extras,
                                                                                std::stop_token stop) {
  // Points into the plug-in's manifest, so the plug-in must outlive the call.
  extras.plugin_id = &plugin.manifest.id;
  return run_hook<std::vector<PluginIssue>>(
      plugin, "on_crawl_complete", build_hook_context(plugin, true), &crawl, std::nullopt,
      [&](const Value& v) { return convert_crawl_output(plugin, v); }, extras, std::move(stop));
}

// Leaves the extras at their defaults, so this hook has no shared walk and no stored columns.
core::Result<PluginTab, HookFailure> call_hook_on_tab_activate(LoadedPlugin& plugin, store::CrawlReader& crawl) {
  return run_hook<PluginTab>(plugin, "on_tab_activate", build_hook_context(plugin, true), &crawl, std::nullopt,
                             [&](const Value& v) {
                               // Counted again for the result's byte budget; a failed count gives
                               // 0 and leaves the base budget.
                               auto counted = crawl.page_count();
                               return convert_tab_output(plugin, v, counted ? *counted : 0);
                             });
}

}  // namespace quarnel::plugins
