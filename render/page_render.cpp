/*
 * Drives one browser tab over the DevTools protocol until a RenderedPage is filled. The set-up
 * commands are answered before the event collector is attached, and the collector is attached
 * before navigation, so the page's first requests already meet the final settings and are
 * recorded. From then on the collector fills a shared CollectorState, which the waits here read
 * under its mutex. In-page evaluations pass through outcome_of, which sorts an answer into value,
 * exception or failed command; the caller then records the error or gives up. Once the collector
 * is stopped, its findings move into the result.
 */
#include "render/page_render.h"

#include <algorithm>
#include <cmath>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/json/json.h"
#include "core/text/unicode.h"
#include "core/url/url.h"
#include "fetch/http_auth.h"
#include "render/base64.h"
#include "render/cdp_values.h"
#include "render/page_scripts.h"

namespace asio = boost::asio;
namespace json = quarnel::core::json;

namespace quarnel::render {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The timer lives in the coroutine frame and so outlasts the wait; while it runs, the thread is
// free for other work on the executor.
Awaitable<void> sleep_for(milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

// The default for `to` is evaluated at each call, so a single argument measures up to now. A
// negative span becomes 0, because the cast to unsigned would turn -1 into a huge number.
std::uint64_t elapsed_ms(Clock::time_point from, Clock::time_point to = Clock::now()) {
  const auto ms = std::chrono::duration_cast<milliseconds>(to - from).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// A set-up command: its failure fails the render.
Awaitable<core::Result<json::Value, RenderError>> send(const CdpTab& tab, std::string_view method,
                                                        json::Object params = {}) {
  auto answer = co_await tab.call(method, std::move(params));
  // An expired command is not told apart here: it comes out as a protocol error like any other
  // failure, whereas navigation and the screenshot look at timed_out first.
  if (!answer) co_return core::fail(RenderError::protocol(answer.error().message));
  co_return std::move(*answer);
}

// Sorts an answer in a fixed order: failed command, thrown exception, value. Limited and unlimited
// evaluations both end here, so a change applies to every script the render runs.
EvalOutcome outcome_of(const CdpResult& answer) {
  if (!answer) return EvalOutcome::of_failure(RenderError::protocol(answer.error().message));
  // Must come before the look at the result, since the protocol sends a result object along with
  // the exception details when a script throws.
  if (const json::Value* details = member(*answer, "exceptionDetails")) {
    if (const json::Value* exception = member(*details, "exception")) {
      // A thrown Error carries a description with its message and stack. A thrown string carries
      // none, and then the details' general text is used.
      if (auto description = text_of(*exception, "description")) return EvalOutcome::of_exception(*description);
    }
    return EvalOutcome::of_exception(text_of(*details, "text").value_or(std::string()));
  }
  if (const json::Value* result = member(*answer, "result")) {
    if (const json::Value* value = member(*result, "value")) return EvalOutcome::of_value(*value);
  }
  // An expression that gives undefined, such as `void 0`, is answered with a type but no value,
  // and counts as a successful null.
  return EvalOutcome::of_value(json::Value(nullptr));
}

// returnByValue brings the result back as JSON rather than as a handle to an object in the page.
// With awaitPromise the answer comes when the promise settles, and a rejection arrives as
// exception details.
json::Object evaluate_params(std::string_view expression, bool await_promise) {
  json::Object params;
  params.insert_or_assign("expression", json::Value(expression));
  params.insert_or_assign("returnByValue", json::Value(true));
  params.insert_or_assign("awaitPromise", json::Value(await_promise));
  return params;
}

// An error object: {"error": text}.
json::Value error_object(std::string text) {
  json::Object o;
  o.insert_or_assign("error", json::Value(std::move(text)));
  return json::Value(std::move(o));
}

// The JSON a measuring script gave, or an error object.
json::Value measured_json(const std::optional<EvalOutcome>& outcome, std::string_view timeout_text) {
  // No outcome means that the caller's limit ran out. It becomes an error object, so a slow
  // measurement costs its own field and not the whole render.
  if (!outcome) return error_object(std::string(timeout_text));
  switch (outcome->kind) {
    case EvalOutcome::Kind::Value:
      if (outcome->value.is_string()) {
        // A string is taken as JSON text and parsed, so text that is not JSON ends as an error
        // object. A script may also give the object itself, which is passed on unchanged.
        auto parsed = json::parse(outcome->value.as_string());
        if (!parsed) return error_object(parsed.error().to_string());
        return std::move(*parsed);
      }
      return outcome->value;
    case EvalOutcome::Kind::Exception: return error_object(outcome->exception);
    case EvalOutcome::Kind::Failed: return error_object(outcome->error.to_string());
  }
  return error_object("unknown outcome");
}

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: an empty string is found at every position and the
// loop would not end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

}  // namespace

// Whole seconds come from the division and up to three decimals from the remainder. For 1050 that
// is 1 and 50; 50 is padded to "050", stripped to "05", and gives "1.05s".
std::string short_duration(milliseconds duration) {
  const auto ms = duration.count();
  if (ms < 1000) return std::to_string(ms) + "ms";
  std::string text = std::to_string(ms / 1000);
  if (const auto fraction = ms % 1000; fraction != 0) {
    std::string digits = std::to_string(fraction);
    // The padding keeps the place value: without it 1050 would read "1.5s". The remainder lies
    // between 1 and 999, so it has one to three digits and the subtraction cannot wrap; being
    // non-zero, it also stops the stripping of zeros.
    digits.insert(0, 3 - digits.size(), '0');
    while (digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  return text + "s";
}

// An explicit viewport wins even when the mobile option is set. Touch emulation follows the touch
// flag of the result, so such a viewport decides that as well.
Viewport effective_viewport(const RenderOptions& options) {
  if (options.viewport) return *options.viewport;
  if (options.mobile) return {2.625, 412, 915, true, true};
  return {1.0, 1366, 768, false, false};
}

Awaitable<EvalOutcome> evaluate_expression(const CdpTab& tab, std::string_view expression, bool await_promise) {
  auto answer = co_await tab.call("Runtime.evaluate", evaluate_params(expression, await_promise));
  co_return outcome_of(answer);
}

Awaitable<std::optional<EvalOutcome>> evaluate_within(const CdpTab& tab, std::string_view expression,
                                                      bool await_promise, milliseconds limit) {
  auto answer = co_await tab.call("Runtime.evaluate", evaluate_params(expression, await_promise), limit);
  // Only expiry gives an empty result. A command that failed for another reason still becomes a
  // Failed outcome, so callers can tell "too slow" from "broken".
  if (!answer && answer.error().timed_out) co_return std::nullopt;
  co_return outcome_of(answer);
}

// Compiles the code as an expression first, which does not run it, and then evaluates just one of
// the two forms, so side effects happen once. Each way of failing ends in the result's error text.
// Empty code does not compile between the parentheses, falls back to the function body and gives
// null.
Awaitable<ScriptResult> run_page_script(const CdpTab& tab, const PageScript& script) {
  // Limits below 100 ms are raised to 100 ms, and the message on expiry names the raised limit: a
  // script given 50 ms reports "timed out after 100ms".
  const milliseconds limit(std::max<std::uint64_t>(script.timeout_ms, 100));
  // A closing semicolon would be a syntax error inside the parentheses, so "a.b ;;; " is cut to
  // "a.b " before wrapping.
  std::string_view code = core::text::trim_white_space(script.code);
  while (!code.empty() && code.back() == ';') code.remove_suffix(1);
  // The line break before the closing parentheses matters when the code ends in a `//` comment,
  // which would otherwise swallow them. The parentheses also make `{a: 1}` an object and not a
  // block, and the async wrapper lets the code use await.
  std::string expression = "(async () => (" + std::string(code) + "\n))()";

  json::Object compile;
  compile.insert_or_assign("expression", json::Value(expression));
  compile.insert_or_assign("sourceURL", json::Value(""));
  compile.insert_or_assign("persistScript", json::Value(false));
  auto compiled = co_await tab.call("Runtime.compileScript", std::move(compile));
  // A failed command is treated like a syntax error. The function body uses the untrimmed code,
  // and there a value comes back only through an explicit return.
  if (!compiled || member(*compiled, "exceptionDetails")) {
    expression = "(async () => {\n" + script.code + "\n})()";
  }

  ScriptResult result{script.name, script.action, std::nullopt, std::nullopt};
  auto outcome = co_await evaluate_within(tab, expression, true, limit);
  if (!outcome) {
    result.error = "timed out after " + short_duration(limit);
  } else if (outcome->kind == EvalOutcome::Kind::Value) {
    result.value = std::move(outcome->value);
  } else if (outcome->kind == EvalOutcome::Kind::Exception) {
    result.error = std::move(outcome->exception);
  } else {
    result.error = outcome->error.to_string();
  }
  co_return result;
}

Awaitable<bool> wait_for_document(CollectorState& state, Clock::time_point deadline) {
  for (;;) {
    // Taken before the state is read, so that a change between the check and the wait below is not
    // slept through. Keep this order.
    const auto ticket = state.changed.ticket();
    {
      std::lock_guard lock(state.mutex);
      // Checked before the deadline, so a document that is ready counts as ready even if time has
      // run out. The lock ends with this block and is not held across the suspension below.
      if (!state.document_loading()) co_return true;
    }
    if (Clock::now() >= deadline) co_return false;
    // The poll interval, cut short by a lifecycle or load event.
    co_await state.changed.wait_for(ticket, milliseconds(20));
  }
}

// The deadline is fixed on entry, and each call has its own. wait_for_document answers "ready",
// the opposite of "timed out", hence the negations.
Awaitable<bool> wait_for_settle(CollectorState& state, SettleWait settle, milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  switch (settle.kind) {
    case SettleWait::Kind::Load:
      // The short pause gives a navigation started by the page's own script time to show up as a
      // loading document before the check.
      co_await sleep_for(milliseconds(50));
      co_return !co_await wait_for_document(state, deadline);
    case SettleWait::Kind::Delay:
      co_await sleep_for(milliseconds(settle.ms));
      co_return !co_await wait_for_document(state, deadline);
    case SettleWait::Kind::NetworkIdle:
      for (;;) {
        bool idle;
        {
          std::lock_guard lock(state.mutex);
          // Three things must hold at once: no open request, no recent activity, no document
          // loading. With 100 ms of quiet asked for, a request that stays open for 1500 ms still
          // blocks, since silence alone is not enough. Activity that was never recorded counts as
          // quiet.
          idle = state.in_flight.empty() &&
                 (!state.last_activity || Clock::now() - *state.last_activity >= milliseconds(settle.ms)) &&
                 !state.document_loading();
        }
        if (idle) co_return false;
        if (Clock::now() >= deadline) co_return true;
        co_await sleep_for(milliseconds(20));
      }
  }
  co_return false;
}

Awaitable<core::Result<RenderedPage, RenderError>> render_page(const CdpTab& tab, std::string url,
                                                               const core::CrawlConfig& config,
                                                               const RenderOptions& options) {
  const auto started = Clock::now();
  // Parsed before the first command, so a malformed URL fails without touching the tab. The parsed
  // form is needed later for the origin; the browser gets the text as given.
  auto parsed_url = core::Url::parse(url);
  if (!parsed_url) {
    co_return core::fail(RenderError::navigation(url, std::string(core::message(parsed_url.error()))));
  }
  // Shared with the event collector, which records into it while this coroutine is suspended;
  // hence the mutex around each access from here on.
  auto state = std::make_shared<CollectorState>(options.max_requests, options.max_console_messages,
                                                options.capture_requests);

  // The set-up commands go out together and their answers are taken in
  // order: the tab carries them out one after another all the same.
  std::vector<CdpConnection::PendingCall> setup;
  // Sends the command at once and keeps only the pending answer. The answers are checked in one
  // loop further down, so nothing before that loop may rely on a setting having succeeded.
  auto queue = [&](std::string_view method, json::Object params = {}) {
    setup.push_back(tab.begin(method, std::move(params)));
  };
  queue("Network.enable");
  queue("Page.enable");
  queue("Log.enable");
  {
    json::Object lifecycle;
    lifecycle.insert_or_assign("enabled", json::Value(true));
    queue("Page.setLifecycleEventsEnabled", std::move(lifecycle));
  }
  const Viewport viewport = effective_viewport(options);
  {
    json::Object metrics;
    metrics.insert_or_assign("width", json::Value(viewport.width));
    metrics.insert_or_assign("height", json::Value(viewport.height));
    metrics.insert_or_assign("deviceScaleFactor", json::Value(viewport.scale));
    metrics.insert_or_assign("mobile", json::Value(viewport.mobile));
    queue("Emulation.setDeviceMetricsOverride", std::move(metrics));
  }
  if (viewport.touch) {
    json::Object touch;
    touch.insert_or_assign("enabled", json::Value(true));
    touch.insert_or_assign("maxTouchPoints", json::Value(5));
    queue("Emulation.setTouchEmulationEnabled", std::move(touch));
  }
  // Throttling depends on the performance profile alone, not on the mobile option, which governs
  // viewport and user agent.
  const bool throttled = options.performance == core::PerformanceProfile::mobile;
  if (throttled) {
    json::Object cpu;
    cpu.insert_or_assign("rate", json::Value(4.0));
    queue("Emulation.setCPUThrottlingRate", std::move(cpu));
    json::Object network;
    network.insert_or_assign("offline", json::Value(false));
    network.insert_or_assign("latency", json::Value(150));
    // The protocol takes throughput in bytes per second and latency in milliseconds: 200000 is 1.6
    // Mbit/s down, 93750 is 0.75 Mbit/s up.
    network.insert_or_assign("downloadThroughput", json::Value(200000));
    network.insert_or_assign("uploadThroughput", json::Value(93750));
    queue("Network.emulateNetworkConditions", std::move(network));
  }

  std::string user_agent;
  // The mobile agent outranks the configured one, and a configured agent of nothing but white
  // space counts as unset. If the version query fails, the agent stays empty, no override is sent,
  // and the render goes on.
  if (options.mobile) {
    user_agent = options.mobile_user_agent;
  } else if (!core::text::trim_white_space(config.user_agent).empty()) {
    user_agent = config.user_agent;
  } else if (auto version = co_await tab.connection->call("Browser.getVersion")) {
    user_agent = replace_all(text_of(*version, "userAgent").value_or(std::string()), "HeadlessChrome", "Chrome");
  }
  if (!user_agent.empty()) {
    json::Object ua;
    ua.insert_or_assign("userAgent", json::Value(user_agent));
    queue("Emulation.setUserAgentOverride", std::move(ua));
  }
  if (!config.headers.empty()) {
    json::Object headers;
    for (const auto& [name, value] : config.headers) headers.insert_or_assign(name, json::Value(value));
    json::Object params;
    params.insert_or_assign("headers", json::Value(std::move(headers)));
    queue("Network.setExtraHTTPHeaders", std::move(params));
  }
  std::optional<AuthHeader> auth_header;
  if (config.auth) {
    if (const auto* http = std::get_if<core::AuthConfig::Http>(&config.auth->method)) {
      // Not added to the extra headers above, which would go out with requests to every host. It
      // is handed to the collector together with the page's origin.
      auth_header = AuthHeader{parsed_url->origin(), fetch::basic_authorization(http->username, http->password)};
    } else if (const auto* cookies = std::get_if<core::AuthConfig::Cookies>(&config.auth->method);
               cookies && !cookies->cookies.empty()) {
      json::Array list;
      for (const auto& [name, value] : cookies->cookies) {
        json::Object cookie;
        cookie.insert_or_assign("name", json::Value(name));
        cookie.insert_or_assign("value", json::Value(value));
        // The protocol derives a cookie's domain and path from this URL when they are not given.
        cookie.insert_or_assign("url", json::Value(url));
        list.push_back(json::Value(std::move(cookie)));
      }
      json::Object params;
      params.insert_or_assign("cookies", json::Value(std::move(list)));
      queue("Network.setCookies", std::move(params));
    }
  }
  // Navigation must not start before every setting is confirmed. The first failed answer ends the
  // render.
  for (CdpConnection::PendingCall& call : setup) {
    auto answer = co_await tab.connection->finish(std::move(call));
    if (!answer) co_return core::fail(RenderError::protocol(answer.error().message));
  }

  auto attached = co_await collect_page_events(tab, state, options.blocked_kinds, std::move(auth_header));
  if (!attached) co_return core::fail(std::move(attached.error()));
  CollectorAttachment collector = std::move(*attached);
  {
    std::lock_guard lock(state->mutex);
    // Starts the quiet period here. With no activity recorded, the network-idle wait would take
    // the network for quiet at once.
    state->last_activity = Clock::now();
  }

  RenderedPage page;
  page.url = url;
  page.throttled = throttled;
  const auto navigation_start = Clock::now();
  json::Object navigate;
  navigate.insert_or_assign("url", json::Value(url));
  // The clock was started before this call and the load deadline counts from the same moment, so
  // both share one render_timeout: if navigating takes 3 of 10 seconds, 7 remain for the load
  // event.
  auto navigated = co_await tab.call("Page.navigate", std::move(navigate), options.render_timeout);
  if (!navigated) {
    if (navigated.error().timed_out) co_return core::fail(RenderError::timeout("navigating to " + url));
    co_return core::fail(RenderError::protocol(navigated.error().message));
  }
  // The command itself succeeds even when the page cannot be reached; the reason, such as
  // net::ERR_CONNECTION_REFUSED, then stands in this field.
  if (auto error_text = text_of(*navigated, "errorText")) {
    co_return core::fail(RenderError::navigation(url, *error_text));
  }
  const std::optional<std::string> loader_id = text_of(*navigated, "loaderId");
  page.timings.navigation_ms = elapsed_ms(navigation_start);
  {
    std::lock_guard lock(state->mutex);
    state->main_frame_id = text_of(*navigated, "frameId");
  }

  const auto load_deadline = navigation_start + options.render_timeout;
  // The protocol leaves the loader id out for a navigation within the same document, where no load
  // event is to be awaited.
  if (loader_id) {
    for (;;) {
      const auto ticket = state->changed.ticket();
      {
        std::lock_guard lock(state->mutex);
        if (state->load_fired(*loader_id)) break;
      }
      if (Clock::now() >= load_deadline) {
        // A late load event does not fail the render: the flag is set and whatever the page holds
        // by then is captured.
        page.load_timed_out = true;
        break;
      }
      co_await state->changed.wait_for(ticket, milliseconds(15));
    }
  }
  page.timings.load_ms = elapsed_ms(navigation_start);

  const auto waiting_start = Clock::now();
  page.settle_timed_out = co_await wait_for_settle(*state, options.settle, options.settle_timeout);

  SettleWait after_action = options.settle;
  // An action such as a click often starts requests without loading a document, so waiting for
  // load would return too early. A fixed delay is capped instead: 2000 ms becomes 500, 200 stays.
  if (after_action.kind == SettleWait::Kind::Load) after_action = SettleWait::network_idle(300);
  if (after_action.kind == SettleWait::Kind::Delay) after_action.ms = std::min<std::uint64_t>(after_action.ms, 500);
  for (const PageScript& script : options.scripts) {
    if (!script.action) continue;
    ScriptResult result = co_await run_page_script(tab, script);
    const bool failed = result.error.has_value();
    page.script_results.push_back(std::move(result));
    // A failed action is not waited for. The flag is only ever raised here, so one expired wait
    // stays visible whatever the later ones do.
    if (!failed && co_await wait_for_settle(*state, after_action, options.settle_timeout)) {
      page.settle_timed_out = true;
    }
  }
  // The second pass lets the reading scripts see the page after every action. Results therefore
  // stand in run order, which can differ from the order in the options.
  for (const PageScript& script : options.scripts) {
    if (script.action) continue;
    page.script_results.push_back(co_await run_page_script(tab, script));
  }

  if (options.performance) {
    auto outcome = co_await evaluate_within(tab, performance_script(), true, milliseconds(10000));
    page.perf_json = measured_json(outcome, "performance measurement timed out");
  }
  if (options.accessibility_tags) {
    // The engine has to be in the page before the run script can use it, and if injection fails
    // the run is skipped. Either failure lands in axe_json.
    EvalOutcome injected = co_await evaluate_expression(tab, axe_engine_script(), false);
    if (injected.kind == EvalOutcome::Kind::Exception) {
      page.axe_json = error_object("could not inject axe-core: " + injected.exception);
    } else if (injected.kind == EvalOutcome::Kind::Failed) {
      page.axe_json = error_object("could not inject axe-core: " + injected.error.to_string());
    } else {
      auto outcome = co_await evaluate_within(tab, axe_run_script(*options.accessibility_tags), true,
                                              milliseconds(60000));
      page.axe_json = measured_json(outcome, "axe timed out");
    }
  }
  page.timings.wait_ms = elapsed_ms(waiting_start);

  // The three reads go out together; their answers come in order.
  auto snapshot_call =
      tab.begin("Runtime.evaluate",
                evaluate_params(dom_snapshot_script(options.snapshot_shadow, options.snapshot_iframes), false));
  // Sent before the snapshot's answer is awaited, so address and title are read right after the
  // DOM and belong to the same state of the page.
  auto href_call = tab.begin("Runtime.evaluate", evaluate_params("location.href", false));
  auto title_call = tab.begin("Runtime.evaluate", evaluate_params("document.title", false));
  EvalOutcome snapshot = outcome_of(co_await tab.connection->finish(std::move(snapshot_call)));
  switch (snapshot.kind) {
    case EvalOutcome::Kind::Value:
      page.html = snapshot.value.is_string() ? snapshot.value.as_string() : json::serialize(snapshot.value);
      break;
    case EvalOutcome::Kind::Exception: co_return core::fail(RenderError::script("snapshot", snapshot.exception));
    case EvalOutcome::Kind::Failed: co_return core::fail(std::move(snapshot.error));
  }
  EvalOutcome href = outcome_of(co_await tab.connection->finish(std::move(href_call)));
  if (href.kind == EvalOutcome::Kind::Failed) co_return core::fail(std::move(href.error));
  // If reading the address throws or gives no string, the requested URL stands in. Only a failed
  // command ends the render.
  page.final_url = href.kind == EvalOutcome::Kind::Value && href.value.is_string() ? href.value.as_string() : url;
  EvalOutcome title = outcome_of(co_await tab.connection->finish(std::move(title_call)));
  if (title.kind == EvalOutcome::Kind::Failed) co_return core::fail(std::move(title.error));
  if (title.kind == EvalOutcome::Kind::Value && title.value.is_string() && !title.value.as_string().empty()) {
    page.title = title.value.as_string();
  }

  if (options.screenshot != ScreenshotMode::None) {
    json::Object capture;
    capture.insert_or_assign("format", json::Value("png"));
    if (options.screenshot == ScreenshotMode::FullPage) {
      auto layout = co_await send(tab, "Page.getLayoutMetrics");
      if (!layout) co_return core::fail(std::move(layout.error()));
      double width = 0;
      double height = 0;
      if (const json::Value* size = member(*layout, "cssContentSize")) {
        if (const json::Value* w = member(*size, "width"); w && w->is_number()) width = w->to_float();
        if (const json::Value* h = member(*size, "height"); h && h->is_number()) height = h->to_float();
      }
      json::Object clip;
      clip.insert_or_assign("x", json::Value(0));
      clip.insert_or_assign("y", json::Value(0));
      // At least as wide as the viewport, and between 1 and 16384 high. A page 300 wide and 40000
      // high in a 1366 viewport gives 1366 by 16384; missing metrics count as 0 and give viewport
      // width by 1.
      clip.insert_or_assign("width", json::Value(std::max(width, static_cast<double>(viewport.width))));
      clip.insert_or_assign("height", json::Value(std::clamp(height, 1.0, 16384.0)));
      clip.insert_or_assign("scale", json::Value(1));
      capture.insert_or_assign("clip", json::Value(std::move(clip)));
      capture.insert_or_assign("captureBeyondViewport", json::Value(true));
    }
    auto shot = co_await tab.call("Page.captureScreenshot", std::move(capture), milliseconds(30000));
    if (!shot) {
      if (shot.error().timed_out) co_return core::fail(RenderError::timeout("screenshot"));
      co_return core::fail(RenderError::protocol(shot.error().message));
    }
    auto png = base64_decode(text_of(*shot, "data").value_or(std::string()));
    if (!png) co_return core::fail(RenderError::other("bad screenshot data: " + png.error()));
    page.screenshot_png = core::Bytes(png->begin(), png->end());
  }

  // Stopped before the harvest below empties the shared state.
  collector.stop();
  {
    std::lock_guard lock(state->mutex);
    const DocumentResponse* main = nullptr;
    for (const DocumentResponse& d : state->documents) {
      // There is no break, so the last match wins: when a script redirect has loaded two documents
      // in the main frame, the later one gives status and URL. If none matches, the last recorded
      // document is used. The pointer is valid only under this lock.
      if (state->main_frame_id && d.frame_id == *state->main_frame_id) main = &d;
    }
    if (!main && !state->documents.empty()) main = &state->documents.back();
    if (main) {
      page.document_status = main->status;
      page.document_url = main->url;
    }
    page.requests = state->take_requests();
    page.console = std::exchange(state->console, {});
    page.page_errors = std::exchange(state->page_errors, {});
  }
  page.timings.total_ms = elapsed_ms(started);
  co_return page;
}

}  // namespace quarnel::render
