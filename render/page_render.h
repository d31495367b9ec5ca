// render_page: one URL rendered in one tab that the render loop opened. The
// tab is configured (device metrics, throttling, user agent, headers,
// cookies), the event collector attached, the page navigated, waited for
// (load, then settle), the page scripts run, performance and accessibility
// measured, and the DOM, final URL, title and screenshot captured. Every
// wait is a timer sleep with a fixed poll interval under a deadline; a limit
// that ends a measurement is recorded in the result, except for navigation
// and the screenshot, which fail the render.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/config/crawl_config.h"
#include "core/json/value.h"
#include "core/result.h"
#include "render/cdp_tab.h"
#include "render/collector.h"
#include "render/render_options.h"
#include "render/rendered_page.h"

namespace quarnel::render {

template <class T>
using Awaitable = boost::asio::awaitable<T>;

// The outcome of one in-page evaluation.
struct EvalOutcome {
  enum class Kind : std::uint8_t { Value, Exception, Failed };
  Kind kind = Kind::Value;
  core::json::Value value;  // Value: what the expression gave (null for nothing)
  std::string exception;    // Exception: the thrown value's description or the details' text
  RenderError error;        // Failed: the command failed

  static EvalOutcome of_value(core::json::Value v) { return {Kind::Value, std::move(v), {}, {}}; }
  static EvalOutcome of_exception(std::string text) { return {Kind::Exception, {}, std::move(text), {}}; }
  static EvalOutcome of_failure(RenderError e) { return {Kind::Failed, {}, {}, std::move(e)}; }
};

// Runtime.evaluate with returnByValue. With a limit, none when no outcome
// arrived within it; without one, the connection's own per-command limit
// applies and its expiry is a Failed outcome.
Awaitable<EvalOutcome> evaluate_expression(const CdpTab& tab, std::string_view expression, bool await_promise);
Awaitable<std::optional<EvalOutcome>> evaluate_within(const CdpTab& tab, std::string_view expression,
                                                      bool await_promise, std::chrono::milliseconds limit);

// Runs one user script: as an expression when it compiles as one, else as a
// function body; never fails the render.
Awaitable<ScriptResult> run_page_script(const CdpTab& tab, const PageScript& script);

// True when `limit` ended the wait.
Awaitable<bool> wait_for_settle(CollectorState& state, SettleWait settle, std::chrono::milliseconds limit);
// True as soon as no main-document load runs; false when the deadline passed.
Awaitable<bool> wait_for_document(CollectorState& state, std::chrono::steady_clock::time_point deadline);

Viewport effective_viewport(const RenderOptions& options);

// "10s", "1.5s", "110s"; below a second "100ms".
std::string short_duration(std::chrono::milliseconds duration);

Awaitable<core::Result<RenderedPage, RenderError>> render_page(const CdpTab& tab, std::string url,
                                                               const core::CrawlConfig& config,
                                                               const RenderOptions& options);

}  // namespace quarnel::render
