/*
 * Turns one fetched page into a rendered one, with deadlines on opening a tab and on rendering,
 * and at most one retry. render_with_retry holds a tab permit, gets the current browser and runs
 * render_attempt on a strand; that opens a tab through the gate, races the render against
 * page_limit and closes the tab. A RenderError coming back decides whether a retry is due and
 * leaves as a CoreError. The FetchResult is written only once the loop has a page, so each failing
 * return comes before the first write.
 */
#include "render/render_loop.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/text/ascii.h"
#include "render/cdp_tab.h"
#include "render/page_render.h"
#include "render/render_log.h"

namespace asio = boost::asio;

namespace quarnel::render {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using namespace asio::experimental::awaitable_operators;

// The page limit covers neither opening nor closing: with the default 70 s, one attempt may take
// about 20 + 70 + 5 = 95 s once the gate is passed.
constexpr milliseconds kTabOpenLimit{20000};
constexpr milliseconds kTabCloseLimit{5000};
constexpr milliseconds kRetryPause{300};

asio::awaitable<void> sleep_until(Clock::time_point deadline) {
  asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
  co_await timer.async_wait(asio::use_awaitable);
}

std::string_view without_fragment(std::string_view url) {
  return url.substr(0, url.find('#'));
}

// Holds the read side of a browser's tab gate for as long as it lives.
class TabOpening {
 public:
  // Takes over a shared lock the caller has already acquired: acquiring needs co_await, which a
  // constructor cannot do. Building one without the lock would release a lock nobody took.
  explicit TabOpening(TabGate& gate) : gate_(gate) {}
  ~TabOpening() { gate_.unlock_shared(); }
  TabOpening(const TabOpening&) = delete;
  TabOpening& operator=(const TabOpening&) = delete;

 private:
  TabGate& gate_;
};

asio::awaitable<core::Result<CdpTab, RenderError>> open_page_tab(BrowserHandle& handle) {
  co_await handle.tabs.lock_shared();
  TabOpening opening(handle.tabs);
  auto opened = open_tab(handle.browser, "about:blank");
  auto limit = sleep_until(Clock::now() + kTabOpenLimit);
  auto raced = co_await (std::move(opened) || std::move(limit));
  if (raced.index() == 1) co_return core::fail(RenderError::timeout("opening a tab"));
  auto& tab = std::get<0>(raced);
  // Carried as Protocol so that is_browser_gone can search the message for signs of a lost
  // connection.
  if (!tab) co_return core::fail(RenderError::protocol(tab.error().message));
  co_return std::move(*tab);
}

// One attempt: a tab, the render under the page limit, the tab closed.
// Runs on a strand of its own, as the race of render and deadline needs
// (co_spawn wants a default value, hence the optional; it is always set).
using Attempt = std::optional<core::Result<RenderedPage, RenderError>>;
asio::awaitable<Attempt> render_attempt(std::shared_ptr<BrowserHandle> handle,
                                                                        std::string url,
                                                                        const core::CrawlConfig& config,
                                                                        const RenderOptions& options) {
  auto tab = co_await open_page_tab(*handle);
  if (!tab) co_return Attempt(core::fail(std::move(tab.error())));
  const milliseconds limit = page_limit(options);
  auto rendering = render_page(*tab, url, config, options);
  auto deadline = sleep_until(Clock::now() + limit);
  // The || operator cancels the loser and waits until both have ended, so render_page no longer
  // uses the tab when close_tab runs. Index 1 means that the deadline came first.
  auto raced = co_await (std::move(rendering) || std::move(deadline));
  co_await close_tab(*tab, kTabCloseLimit);
  if (raced.index() == 1) {
    co_return Attempt(core::fail(RenderError::timeout("rendering " + url + " exceeded " + short_duration(limit))));
  }
  co_return Attempt(std::move(std::get<0>(raced)));
}

}  // namespace

bool is_renderable(const core::FetchResult& fetch) {
  if (fetch.error || fetch.status == 0) return false;
  if (!fetch.content_type) return true;
  const std::string type = core::text::ascii_lower(*fetch.content_type);
  return type.find("html") != std::string::npos || type.find("xml") != std::string::npos;
}

milliseconds page_limit(const RenderOptions& options) {
  milliseconds scripts_own{0};
  for (const PageScript& s : options.scripts) scripts_own += milliseconds(s.timeout_ms);
  // With the default 10 s settle and 30 s render timeouts, one script of 5 s gives 10 × 2 + 30 + 5
  // + 30 = 85 s.
  return options.settle_timeout * static_cast<long>(options.scripts.size() + 1) + options.render_timeout +
         scripts_own + milliseconds(30000);
}

core::CoreError core_error_from_render_error(const RenderError& error) {
  switch (error.kind) {
    case RenderErrorKind::Download: return core::CoreError::network(error.first);
    case RenderErrorKind::Navigation: return core::CoreError::network(error.first + ": " + error.second);
    case RenderErrorKind::Timeout: return core::CoreError::network("render timeout: " + error.first);
    case RenderErrorKind::Io: {
      std::string text = error.to_string();
      // to_string begins every Io text with these four characters, so substr stays in range;
      // CoreError's own text brings the prefix back. A new prefix there needs a new count here.
      return core::CoreError::io(text.substr(4), error.io_error);  // without "io: "
    }
    default: return core::CoreError::other(error.to_string());
  }
}

asio::awaitable<core::Result<fetch::RenderOutcome, core::CoreError>> render_with_retry(
    Renderer& renderer, core::FetchResult& fetch, const core::CrawlConfig& config) {
  if (!is_renderable(fetch)) co_return fetch::RenderOutcome{};
  const std::string url = fetch.final_url.empty() ? fetch.url : fetch.final_url;
  RendererShared& shared = *renderer.shared;

  std::optional<RenderedPage> rendered;
  {
    // One permit covers both attempts; this block ends its life before the results are converted
    // and the WARC records written.
    core::async::Semaphore::Permit permit = co_await shared.tab_slots.acquire_permit();
    for (int attempt = 1; attempt <= 2 && !rendered; ++attempt) {
      auto browser = co_await current_browser(shared);
      if (!browser) co_return core::fail(core_error_from_render_error(browser.error()));
      std::shared_ptr<BrowserHandle> handle = std::move(*browser);
      auto strand = asio::make_strand(co_await asio::this_coro::executor);
      auto attempt_run = render_attempt(handle, url, config, shared.options);
      Attempt attempted = co_await asio::co_spawn(strand, std::move(attempt_run), asio::use_awaitable);
      core::Result<RenderedPage, RenderError> outcome = std::move(*attempted);
      if (outcome) {
        rendered = std::move(*outcome);
        break;
      }
      const RenderError error = std::move(outcome.error());
      // A dead browser can also surface as a timeout, which is_browser_gone does not count, hence
      // the extra is_alive check.
      const bool gone = !is_alive(*handle) || is_browser_gone(error);
      if (gone) {
        asio::steady_timer pause(co_await asio::this_coro::executor, kRetryPause);
        co_await pause.async_wait(asio::use_awaitable);
      }
      if (attempt == 1 && gone) {
        log_event(spdlog::level::warn, kRendererTarget, "render failed because the browser died, retrying",
                  {{"error", error.to_string()}});
        // Closed before the next round asks current_browser again. A second failure, or one in a
        // live browser, goes to the return below instead, so leaving the loop normally means that
        // rendered is set.
        co_await close_browser(*handle);
        continue;
      }
      co_return core::fail(core_error_from_render_error(error));
    }
  }
  RenderedPage& page = *rendered;
  const std::string fetched = fetch.final_url.empty() ? fetch.url : fetch.final_url;
  page.js_redirect = without_fragment(page.final_url) != without_fragment(fetched);
  // Told by the document the main frame ended on, not by the address: a
  // script may change the address without leaving the page.
  fetch::RenderOutcome outcome;
  if (page.document_url && without_fragment(*page.document_url) != without_fragment(fetched)) {
    outcome.navigated_to = std::string(without_fragment(*page.document_url));
  }
  fetch.rendered_html = page.html;
  if (page.screenshot_png) fetch.screenshot_png = page.screenshot_png;
  fetch.console_log.clear();
  for (const ConsoleMessage& message : page.console) {
    if (message.level > ConsoleLevel::info) fetch.console_log.push_back(format_console_line(message));
  }
  fetch.perf = perf_metrics_from_json(page.perf_json, page.requests, page.throttled);
  fetch.axe_violations = page.axe_json ? axe_violations_from_json(*page.axe_json) : std::vector<core::AxeViolation>{};
  fetch.script_results = script_values(page.script_results);
  if (renderer.warc) {
    // Comes last because it is given the filled fetch; a failed write is only logged and the
    // render still counts as a success.
    if (auto written = write_warc_records(*renderer.warc, fetch, page); !written) {
      log_event(spdlog::level::warn, kRenderTarget, "could not write WARC record",
                {{"error", written.error().message()}});
    }
  }
  co_return outcome;
}

}  // namespace quarnel::render
