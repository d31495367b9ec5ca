// start_crawl, crawl_status, pause_crawl, stop_crawl, resume_crawl and
// run_analysis: they launch or steer a crawl's job and never wait for its
// pages; crawl_status alone may wait for the state to settle.
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>

#include "core/config/merge.h"
#include "mcp/params/param_enums.h"
#include "mcp/server/crawl_answers.h"
#include "mcp/server/mcp_server.h"
#include "mcp/server/tool_checks.h"
#include "mcp/server/tools/handler_support.h"
#include "mcp/server/tools/tool_handlers.h"
#include "service/crawls/crawl_limits.h"
#include "service/crawls/typed_start_urls.h"

namespace quarnel::mcp {

namespace json = core::json;
using service::CrawlState;

namespace {

// Applies only when neither the arguments, the overrides nor the profile set a limit.
constexpr std::uint64_t kDefaultMaxUrls = 10000;
// A longer wait is shortened, not refused: wait_seconds 500 waits at most 120.
constexpr std::uint64_t kMaxWaitSeconds = 120;
constexpr auto kStatusPoll = std::chrono::milliseconds(300);

// These are the two outcomes that crawl_status waits out; with any other it answers at once.
bool working(const service::ToldState& told) {
  return told.outcome == service::CrawlOutcome::running || told.outcome == service::CrawlOutcome::analysing;
}

}  // namespace

// Settings are layered, later ones winning: defaults, then the profile, then overrides, then the
// single arguments. With max_urls 5 in overrides and 7 as an argument, the crawl gets 7. Every
// check made here comes before service.start_crawl, so a refused call starts nothing. The
// parameters are taken by value because the coroutine still reads them after it has been
// suspended; the server is a reference and must outlive the call.
Awaitable<ToolOutcome> handle_start_crawl(McpServer& server, StartCrawlParams params) {
  const service::Service& service = server.service();
  core::CrawlConfig config = core::default_crawl_config();
  if (params.profile) {
    auto loaded = co_await load_profile(service, *params.profile);
    if (!loaded) co_return service_failure(std::move(loaded).error());
    config = std::move(*loaded);
  }
  if (params.overrides) {
    // Merged before the URLs are looked at, so an unknown field is reported ahead of a bad URL.
    auto merged = core::merge_partial_config(config, *params.overrides);
    if (!merged) co_return core::fail(std::move(merged).error());
    config = std::move(*merged);
  }
  std::vector<std::string> urls;
  if (params.url) urls.push_back(*params.url);
  if (params.urls) urls.insert(urls.end(), params.urls->begin(), params.urls->end());
  std::vector<std::string> start_urls;
  // One bad URL refuses the whole call, even if the others are good.
  for (const std::string& url : urls) {
    auto normalized = normalize_start_url(url);
    if (!normalized) co_return core::fail(std::move(normalized).error());
    start_urls.push_back(std::move(*normalized));
  }
  // URLs given as arguments replace those of the profile or overrides; with none given, the
  // configured ones stay.
  if (!start_urls.empty()) config.start_urls = std::move(start_urls);
  // An explicit mode wins even when there is a list file. Without one, a list file implies list
  // mode, and otherwise the configured mode stays.
  if (params.mode) {
    config.mode = to_system(*params.mode);
  } else if (params.list_file) {
    config.mode = core::CrawlMode::list;
  }
  // Comes before the limits check: a call with only threads 0 is told that it lacks a URL, not
  // that threads is too low.
  if (config.start_urls.empty() && !params.list_file) {
    co_return core::fail(std::string("give `url`, `urls` or `list_file` (or a `profile` that has start_urls)"));
  }
  // 0 is no limit of its own: refused below as every path refuses it.
  if (params.max_urls) {
    config.max_urls = *params.max_urls;
  } else if (!config.max_urls) {
    config.max_urls = kDefaultMaxUrls;
  }
  if (params.max_depth) config.max_depth = *params.max_depth;
  // Three cases: true and false both replace the configured render mode, and leaving it out keeps
  // it.
  if (params.render_js) config.render = *params.render_js ? core::RenderMode::java_script : core::RenderMode::text_only;
  if (params.threads) config.threads = *params.threads;
  // The service's check, for `threads`, `max_urls` and `overrides` alike.
  if (auto refused = service::refuse_crawl_limits(config)) co_return core::fail(std::move(refused->message));
  if (params.robots) config.robots = to_system(*params.robots);
  // Include and exclude replace the configured values and are not added to them.
  if (params.include) config.include = *params.include;
  if (params.exclude) config.exclude = *params.exclude;
  // A blank user agent counts as not given, so the configured one stays. Any other is stored as
  // typed, without trimming.
  if (params.user_agent && !core::text::trim_white_space(*params.user_agent).empty()) {
    config.user_agent = *params.user_agent;
  }
  // A URL list is read on someone else's behalf: only from the import folder.
  // The check here gives the plain refusal; the service opens the file it
  // reads through the same door.
  std::optional<std::filesystem::path> list_file;
  if (params.list_file) {
    list_file = std::filesystem::path(*params.list_file);
    const auto scope = ImportScope::import_folder("list_file", service.settings().mcp.import_dir);
    if (auto checked = service::open_import_file(*list_file, scope, true); !checked) {
      co_return core::fail(checked.error().message);
    }
  }
  // The start URLs as the crawl reads them (an override's "//host/" is
  // "https://host/"), so that the answer names those it runs; a list file's
  // lines replace them in the service and are not named.
  if (!list_file) {
    // Also covers start URLs from a profile or overrides, which did not pass through
    // normalize_start_url above.
    if (auto refused = service::read_start_urls_as_typed(config)) co_return core::fail(std::move(*refused));
  }
  // The mode and the URLs are copied for the answer now, because config is moved into start_crawl
  // below.
  const core::CrawlMode mode = config.mode;
  json::Array answer_urls;
  for (const std::string& url : config.start_urls) answer_urls.emplace_back(url);

  auto id = co_await service.start_crawl(std::move(config), params.name, std::move(list_file), service::Caller::remote);
  if (!id) co_return service_failure(std::move(id).error());
  auto status = co_await service.crawl_status(*id);
  if (!status) co_return service_failure(std::move(status).error());
  json::Object answer;
  answer.insert_or_assign("crawl_id", *id);
  // A fixed text, not read from the status: a small crawl may already be further on, and
  // crawl_status tells its real state.
  answer.insert_or_assign("state", "running");
  answer.insert_or_assign("mode", mode == core::CrawlMode::list ? "list" : "site");
  answer.insert_or_assign("start_urls", std::move(answer_urls));
  // Taken from the status, as config has been moved away; null stands for no limit.
  answer.insert_or_assign("max_urls", status->config.max_urls ? json::Value(*status->config.max_urls) : json::Value());
  answer.insert_or_assign("next", "crawl_status {crawl_id, wait_seconds: 30} until state is finished, stopped or failed, then list_issues");
  co_return json::Value(std::move(answer));
}

Awaitable<ToolOutcome> handle_crawl_status(McpServer& server, CrawlStatusParams params) {
  const std::string id = trimmed(params.crawl_id);
  const std::uint64_t wait = std::min(params.wait_seconds.value_or(0), kMaxWaitSeconds);
  // Set once, before the loop, so that the polls share one deadline. The steady clock keeps the
  // wait right when the system time is changed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wait);
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  for (;;) {
    auto status = co_await server.service().crawl_status(id);
    if (!status) co_return service_failure(std::move(status).error());
    // The status is read before the deadline is tested, so a wait of 0 still gets one answer. The
    // deadline is only seen after a poll: with a wait of 1 second, reads at about 0, 300, 600, 900
    // and 1200 ms make the answer come slightly late.
    if (!working(status->told) || std::chrono::steady_clock::now() >= deadline) {
      co_return crawl_status_answer(*status);
    }
    // The expiry has to be set anew for each round, as a timer that has already expired would
    // complete at once and turn the loop into a busy one. Awaiting it suspends this coroutine
    // without blocking its thread.
    timer.expires_after(kStatusPoll);
    co_await timer.async_wait(boost::asio::use_awaitable);
  }
}

Awaitable<ToolOutcome> handle_pause_crawl(McpServer& server, CrawlIdParams params) {
  const std::string id = trimmed(params.crawl_id);
  auto paused = co_await server.service().pause_crawl(id);
  if (!paused) co_return service_failure(std::move(paused).error());
  // The state is a fixed text, reached only once the service has accepted the pause; a crawl that
  // is not running is refused above.
  co_return json::Value(json::Object{{"crawl_id", id}, {"state", "paused"}});
}

Awaitable<ToolOutcome> handle_stop_crawl(McpServer& server, CrawlIdParams params) {
  const std::string id = trimmed(params.crawl_id);
  auto stopped = co_await server.service().stop_crawl(id);
  if (!stopped) co_return service_failure(std::move(stopped).error());
  co_return json::Value(json::Object{
      {"crawl_id", id}, {"stopped", true}, {"next", "run_analysis {crawl_id} to compute issues for the pages crawled so far"}});
}

Awaitable<ToolOutcome> handle_resume_crawl(McpServer& server, ResumeCrawlParams params) {
  const service::Service& service = server.service();
  std::string id;
  // The id wins when both are given, and the path is then not even opened.
  if (params.crawl_id) {
    id = trimmed(*params.crawl_id);
  } else if (params.path) {
    // Opening the file gives the id that resume_crawl needs. If the resume is then refused, for
    // example because the crawl is complete, the crawl stays open under that id.
    auto opened = co_await service.open_crawl(std::filesystem::path(*params.path), service::Caller::remote);
    if (!opened) co_return service_failure(std::move(opened).error());
    id = std::move(*opened);
  } else {
    co_return core::fail(std::string("give `crawl_id` or `path`"));
  }
  auto resumed = co_await service.resume_crawl(id, service::Caller::remote);
  if (!resumed) co_return service_failure(std::move(resumed).error());
  co_return json::Value(json::Object{
      {"crawl_id", *resumed}, {"state", "running"}, {"next", "crawl_status {crawl_id, wait_seconds: 30}"}});
}

Awaitable<ToolOutcome> handle_run_analysis(McpServer& server, CrawlIdParams params) {
  const std::string id = trimmed(params.crawl_id);
  auto analysed = co_await server.service().run_analysis(id);
  if (!analysed) co_return service_failure(std::move(analysed).error());
  // The service returns the status along with the analysis, so no second crawl_status call is
  // needed.
  co_return crawl_status_answer(*analysed);
}

}  // namespace quarnel::mcp
