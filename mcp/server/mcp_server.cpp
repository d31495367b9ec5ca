/*
 * Answers the requests of an MCP session. Each call first picks up changed settings and passes the
 * console switch, and is then routed by method name to the tools, prompts, resources or the
 * listening stream. Handlers return a JSON result or an RPC error; a tool that ran and failed is a
 * result marked `isError` instead. Two long-running coroutines, listen and watch_open_crawls, turn
 * service events into list-changed notifications until they are cancelled, the events end or a
 * notification cannot be passed on.
 */
#include "mcp/server/mcp_server.h"

#include <algorithm>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/strand.hpp>

#include "core/json/json.h"
#include "mcp/params/answer_trim.h"
#include "crawler/runtime.h"
#include "mcp/server/client_notifications.h"
#include "mcp/server/crawl_answers.h"
#include "mcp/server/tool_error_text.h"
#include "core/async/blocking_pool.h"
#include "service/settings/settings_follow.h"
#include "store/set_aside_notices.h"

namespace quarnel::mcp {
namespace asio = boost::asio;
namespace json = core::json;
using namespace boost::asio::experimental::awaitable_operators;

namespace {

RpcError invalid_params(std::string message) {
  return {rpc_code::invalid_params, std::move(message), std::nullopt};
}

// Treats missing params, params given as an array, a missing key and an explicit null alike. So
// "arguments": null means a call without arguments, while "name": null is refused like a missing
// name. The pointer leads into `request` and is valid only as long as that message is.
const json::Value* param(const Message& request, std::string_view key) {
  if (!request.params || !request.params->is_object()) return nullptr;
  const auto* value = request.params->as_object().find(key);
  return value && !value->is_null() ? value : nullptr;
}

// The answer travels as a string of compact JSON inside the `text` member, so a client has to
// parse that string again. An error's text goes in as it is.
json::Value tool_result(const ToolOutcome& outcome) {
  std::string text = outcome.is_error() ? outcome.error_text() : compact_json(outcome.answer());
  return json::Object{{"content", json::Array{json::Object{{"type", "text"}, {"text", std::move(text)}}}},
                      {"isError", outcome.is_error()}};
}

// What was set aside beside a crawl (a log or a plug-in store that was not
// its own) since the session's last answer, by this tool's work or the
// program's, is told in this answer's warnings: its caller may be the one
// who put the file there.
ToolOutcome with_set_aside_told(ToolOutcome outcome, const std::vector<store::SetAsideNotice>& notices) {
  if (notices.empty()) return outcome;
  if (outcome.is_error()) {
    // An error is plain text with no members to hold warnings, so each notice becomes a further
    // line of it.
    std::string text = outcome.error_text();
    for (const store::SetAsideNotice& notice : notices) text += "\n" + notice.sentence();
    return ToolOutcome::error(std::move(text));
  }
  json::Value answer = outcome.answer();
  // Warnings need an object to sit in. An answer such as [1,2] becomes {"result":[1,2]} first, and
  // only when there is a notice to tell; otherwise its shape is left alone.
  if (!answer.is_object()) answer = json::Object{{"result", std::move(answer)}};
  store::add_set_aside_warnings(answer.as_object(), notices);
  return ToolOutcome::answer(std::move(answer));
}

json::Value resource_entry(std::string uri, std::string name, std::string_view description) {
  return json::Object{{"uri", std::move(uri)},
                      {"name", std::move(name)},
                      {"description", description},
                      {"mimeType", "application/json"}};
}

RpcError resource_not_found(std::string message) {
  return {rpc_code::resource_not_found, std::move(message), std::nullopt};
}

RpcError internal_error(service::ServiceError error) {
  return {rpc_code::internal_error, tool_error_text(std::move(error)), std::nullopt};
}

// binary_search needs the ids in ascending order; in an unsorted list an open crawl could be
// missed and its resource reported as not open.
bool is_open(const service::Service& service, const std::string& id) {
  const auto ids = service.open_crawl_ids();
  return std::binary_search(ids.begin(), ids.end(), id);
}

}  // namespace

McpServer::McpServer(service::Service service, ConsoleSwitch console)
    : service_(std::move(service)),
      console_(console),
      tools_(ToolCatalogue::build()),
      prompts_(PromptCatalogue::build()) {}

// Gives nullopt when the call may go on, otherwise the error to answer it with. The settings are
// refreshed first so that the switch is judged by the file as it is now.
Awaitable<std::optional<RpcError>> McpServer::follow_settings(const CallContext& context) {
  // A stat when nothing changed; a read of settings.json when it did.
  (void)co_await service::refresh_settings_off_runtime(service_);
  // Placed after the refresh: a server that ignores the switch still follows the other settings.
  if (console_ == ConsoleSwitch::ignored) co_return std::nullopt;
  // As the console's gate: a file that is there but cannot be read leaves
  // the switch unchecked, and the call is refused until it reads again.
  if (std::optional<std::string> problem = service_.settings_problem()) {
    co_return RpcError{rpc_code::internal_error, service::cli_switch_unchecked_text(*problem), std::nullopt};
  }
  if (service_.cli_enabled()) co_return std::nullopt;
  // Ends the session only when the switch is known to be off; the unreadable file above refuses
  // just the one call. The callback may be empty, and the error is returned either way.
  if (context.end_session) context.end_session();
  co_return RpcError{rpc_code::internal_error, std::string(service::kCliDisabledText), std::nullopt};
}

// Wakes whatever waits on the session's signal. watch_open_crawls holds its signal through a
// shared_ptr, so such a loop can still see the cancellation after the server object is gone.
McpServer::~McpServer() { session_end_->cancel(); }

// Each name here has its branch in call(), and the two lists have to be kept in step.
// subscriptions/listen is listed whatever the revision; call() answers "Method not found" for a
// revision without it.
std::set<std::string, std::less<>> McpServer::methods() const {
  return {"tools/list",     "tools/call",     "prompts/list",         "prompts/get",
          "resources/list", "resources/templates/list", "resources/read", "subscriptions/listen"};
}

// Takes the request and the context by value, so they live in the coroutine's frame. The pointers
// from param() and the tool name passed on as a view lead into that request and stay good across
// the awaits below.
Awaitable<CallResult> McpServer::call(Message request, CallContext context) {
  // Runs before the routing, so a refused session gets the same error for every method, even an
  // unknown one.
  if (auto refused = co_await follow_settings(context)) co_return core::fail(std::move(*refused));
  const std::string& method = request.method;
  if (method == "tools/list") co_return list_tools();
  if (method == "tools/call") {
    const auto* name = param(request, "name");
    if (!name || !name->is_string()) co_return core::fail(invalid_params("Invalid params: `name` must be a string"));
    const auto* arguments = param(request, "arguments");
    if (arguments && !arguments->is_object()) {
      co_return core::fail(invalid_params("Invalid params: `arguments` must be an object"));
    }
    co_return co_await call_tool(name->as_string(), arguments, context.cancel);
  }
  if (method == "prompts/list") co_return list_prompts();
  if (method == "prompts/get") {
    const auto* name = param(request, "name");
    if (!name || !name->is_string()) co_return core::fail(invalid_params("Invalid params: `name` must be a string"));
    const auto* arguments = param(request, "arguments");
    if (arguments && !arguments->is_object()) {
      co_return core::fail(invalid_params("Invalid params: `arguments` must be an object"));
    }
    co_return get_prompt(name->as_string(), arguments);
  }
  if (method == "resources/list") co_return list_resources();
  if (method == "resources/templates/list") co_return list_resource_templates();
  if (method == "resources/read") {
    const auto* uri = param(request, "uri");
    if (!uri || !uri->is_string()) co_return core::fail(invalid_params("Invalid params: `uri` must be a string"));
    co_return co_await read_resource(uri->as_string());
  }
  if (method == "subscriptions/listen") {
    if (!has_listen(context.revision)) {
      co_return core::fail(RpcError{rpc_code::method_not_found, "Method not found", std::nullopt});
    }
    // An empty object is a valid filter: the stream opens and is acknowledged with nothing
    // granted.
    const auto* filter = param(request, "notifications");
    if (!filter || !filter->is_object()) {
      co_return core::fail(invalid_params("Invalid params: `notifications` must be an object"));
    }
    // Only what the server advertises survives: resource list changes (no
    // tool or prompt list changes, no resource subscriptions).
    const auto* resources = filter->as_object().find("resourcesListChanged");
    // Anything but a boolean true counts as not asked for, whether the key is missing, null or a
    // string. `resources` points into the request, so moving the context away does not affect it.
    co_return co_await listen(std::move(context), resources && resources->is_bool() && resources->as_bool());
  }
  co_return core::fail(RpcError{rpc_code::method_not_found, "Method not found", std::nullopt});
}

Awaitable<CallResult> McpServer::call_tool(std::string_view name, const json::Value* arguments,
                                           std::shared_ptr<CancelSignal> cancel) {
  const ToolEntry* entry = tools_.find(name);
  // An unknown tool is a protocol error. A known tool that fails in its work is told through
  // `isError` further down.
  if (!entry) co_return core::fail(invalid_params("tool not found"));
  // Static because the tool is a coroutine that may get this by reference; a temporary could be
  // gone by the time it resumes.
  static const json::Value kNoArguments = json::Object{};
  auto outcome = co_await entry->call(*this, arguments ? *arguments : kNoArguments, cancel);
  if (!outcome) co_return core::fail(std::move(outcome).error());
  // The notices are taken after the tool has finished, so those its own work raised are in this
  // answer. A call that left with an RPC error above has not taken them, and they wait for a later
  // answer.
  co_return tool_result(with_set_aside_told(std::move(*outcome), set_aside_.take()));
}

// Lists two entries for each open crawl, its summary and its issues, so the list changes with
// every crawl opened or closed.
json::Value McpServer::list_resources() const {
  json::Array resources;
  for (const auto& id : service_.open_crawl_ids()) {
    const std::string uri = std::string(kCrawlResourcePrefix) + id;
    resources.push_back(resource_entry(uri, "crawl " + id,
                                       "Crawl summary: state, counts, configuration and issue totals (JSON)"));
    resources.push_back(
        resource_entry(uri + std::string(kIssuesResourceSuffix), "crawl " + id + " issues",
                       "All errors, notices and improvements of the crawl with impact and URL counts (JSON)"));
  }
  return json::Object{{"resources", std::move(resources)}};
}

// Spells out the URIs that read_resource accepts. They are written by hand here and must be
// changed together with kCrawlResourcePrefix and kIssuesResourceSuffix.
json::Value McpServer::list_resource_templates() const {
  auto entry = [](std::string_view uri_template, std::string_view name) {
    return json::Object{{"uriTemplate", uri_template}, {"name", name}, {"mimeType", "application/json"}};
  };
  return json::Object{{"resourceTemplates", json::Array{entry("quarnel://crawl/{id}", "crawl summary"),
                                                        entry("quarnel://crawl/{id}/issues", "crawl issues")}}};
}

Awaitable<CallResult> McpServer::read_resource(std::string uri) const {
  if (!std::string_view(uri).starts_with(kCrawlResourcePrefix)) {
    co_return core::fail(resource_not_found("unknown resource " + uri + "; expected " +
                                            std::string(kCrawlResourcePrefix) + "<crawl id>[/issues]"));
  }
  std::string id = uri.substr(kCrawlResourcePrefix.size());
  const bool issues = id.size() >= kIssuesResourceSuffix.size() && std::string_view(id).ends_with(kIssuesResourceSuffix);
  if (issues) id.resize(id.size() - kIssuesResourceSuffix.size());
  // Tells only that the crawl is open at this moment. It may close during one of the awaits that
  // follow, which is why each service call has its own handling of failure.
  if (!is_open(service_, id)) {
    co_return core::fail(resource_not_found("crawl " + id + " is not open; see list_crawls / open_crawl"));
  }
  json::Value answer;
  if (issues) {
    auto summary = co_await service_.issue_counts(id);
    if (!summary) co_return core::fail(internal_error(std::move(summary).error()));
    // The overview is a bonus: if it fails, `figures` stays empty and the issues are still
    // answered. Without the counts or the status there is no answer to give, so their errors end
    // the request.
    auto overview = co_await service_.crawl_overview(id);
    std::optional<service::CrawlOverview> figures;
    if (overview) figures = std::move(*overview);
    auto status = co_await service_.crawl_status(id);
    if (!status) co_return core::fail(internal_error(std::move(status).error()));
    answer = issues_answer(id, *summary, figures, resource_issue_query(), status->told);
  } else {
    auto status = co_await service_.crawl_status(id);
    if (!status) co_return core::fail(internal_error(std::move(status).error()));
    answer = crawl_status_answer(*status);
    // An idle crawl gets no counts. If counting fails for another one, the member is left out and
    // the status still goes out.
    if (status->told.outcome != service::CrawlOutcome::idle) {
      if (auto summary = co_await service_.issue_counts(id)) {
        answer.as_object().insert_or_assign("issue_counts", issue_counts_answer(*summary, status->told));
      }
    }
  }
  // `id` was copied out of `uri` earlier, so the URI can be moved into the result here.
  co_return json::Object{{"contents", json::Array{json::Object{{"uri", std::move(uri)},
                                                                 {"mimeType", "application/json"},
                                                                 {"text", compact_json(answer)}}}}};
}

Awaitable<CallResult> McpServer::listen(CallContext context, bool resources_list_changed) const {
  using Status = core::async::Broadcast<service::ServiceEvent>::Status;
  // The loop below waits on this signal, so a caller that gave none gets one that nobody cancels.
  if (!context.cancel) context.cancel = std::make_shared<CancelSignal>();
  // Subscribed before the acknowledgement, so that whatever happens after
  // the client learns the stream is open reaches it.
  auto receiver = service_.subscribe();
  // Goes into the acknowledgement, every notification and the final result, so that a client with
  // several streams can tell which one each belongs to.
  const json::Object stream_meta{{std::string(kSubscriptionIdMetaKey), context.id}};
  json::Object accepted;
  if (resources_list_changed) accepted.insert_or_assign("resourcesListChanged", true);
  const bool acknowledged = context.notify(notification_message(
      "notifications/subscriptions/acknowledged",
      json::Object{{"_meta", stream_meta}, {"notifications", std::move(accepted)}}));
  while (acknowledged && !context.cancel->cancelled()) {
    // The || of awaitable_operators ends with whichever wait finishes first and cancels the other.
    // Index 0 is a received event, index 1 the cancellation.
    auto next = co_await (receiver.receive() || context.cancel->wait());
    if (next.index() == 1) break;
    auto received = std::get<0>(std::move(next));
    if (received.status == Status::closed) break;
    // The status is tested before the value is read, since only Status::value promises one. A
    // receiver that fell behind simply goes on with the next event.
    if (received.status != Status::value || !changes_open_crawls(*received.value)) continue;
    // A filter without resource list changes cannot take this notification.
    if (!resources_list_changed) break;
    if (!context.notify(notification_message("notifications/resources/list_changed",
                                             json::Object{{"_meta", stream_meta}}))) {
      break;
    }
  }
  // Every way out ends here with a normal result: cancellation, the end of the events, or a
  // notification that could not be passed on, the acknowledgement included.
  co_return json::Object{{"_meta", stream_meta}};
}

void McpServer::notified(const Message& notification, const CallContext& context) {
  (void)handle_notification(notification, context, service_, watching_, session_end_);
}

// Crawl events are nested: the service event holds a crawl's event, which may hold a state change.
// A miss at either level gives false, so other events of a running crawl raise no notification.
bool changes_open_crawls(const service::ServiceEvent& event) {
  if (std::holds_alternative<service::event::CrawlOpened>(event) ||
      std::holds_alternative<service::event::CrawlClosed>(event)) {
    return true;
  }
  const auto* crawl = std::get_if<service::event::Crawl>(&event);
  if (!crawl) return false;
  const auto* changed = std::get_if<crawler::event::StateChanged>(&crawl->event);
  if (!changed) return false;
  using service::CrawlState;
  // A change to any state other than these three goes untold.
  return changed->state == CrawlState::running || changed->state == CrawlState::finished ||
         changed->state == CrawlState::failed;
}

// Carries no `_meta`, unlike the notification that listen sends, because it belongs to no
// subscription.
json::Value list_changed_notification() { return notification_message("notifications/resources/list_changed", std::nullopt); }

// The arguments are taken by value because the coroutine may outlive its caller's frame. The
// receiver comes already subscribed, so where the watch begins is up to the caller.
Awaitable<void> watch_open_crawls(std::function<bool(json::Value)> notify, service::ServiceEventReceiver receiver,
                                  std::shared_ptr<CancelSignal> session_end) {
  using Status = core::async::Broadcast<service::ServiceEvent>::Status;
  while (!session_end->cancelled()) {
    auto next = co_await (receiver.receive() || session_end->wait());
    if (next.index() == 1) co_return;
    auto received = std::get<0>(std::move(next));
    if (received.status == Status::closed) co_return;
    if (received.status != Status::value) continue;  // lagged: the lost events go unreported
    // An event and the end of the session can be ready together, and the event may win the wait.
    // Without this second look, notify could be called for a session that is over.
    if (session_end->cancelled()) co_return;
    // notify runs only for events that matter, and a false from it ends the watch.
    if (changes_open_crawls(*received.value) && !notify(list_changed_notification())) co_return;
  }
}

}  // namespace quarnel::mcp
