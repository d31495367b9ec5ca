// McpServer: the server object of one MCP session. It holds a copy of the
// process's one service (so every session sees the same open crawls and
// events) and the tool and prompt catalogues, built with it and never
// changed. It answers the methods a session hands on; every list is computed
// afresh for each request.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/json/value.h"
#include "mcp/server/prompt_catalogue.h"
#include "mcp/server/server_info.h"
#include "mcp/server/session_handler.h"
#include "mcp/server/tool_catalogue.h"
#include "service/service.h"
#include "service/service_event.h"
#include "store/set_aside_notices.h"

namespace quarnel::mcp {

// Resource addresses: "quarnel://crawl/" + id, and the same + "/issues".
inline constexpr std::string_view kCrawlResourcePrefix = "quarnel://crawl/";
inline constexpr std::string_view kIssuesResourceSuffix = "/issues";

// Whether the server answers for the console program, whose switch
// (`cli.enabled`) ends its sessions, or for the window, which has none.
enum class ConsoleSwitch : bool { ignored, followed };

class McpServer : public SessionHandler {
 public:
  // Every request works from the settings as they are on disk now (read
  // again by their stamp when another program changed them), since a
  // session lasts as long as its client. With the console's switch
  // followed, a request met with the switch off is refused with
  // service::kCliDisabledText and ends its session; one met with a
  // settings.json that is there but cannot be read is refused, as the
  // console's gate refuses a command (service::cli_switch_unchecked_text).
  explicit McpServer(service::Service service, ConsoleSwitch console = ConsoleSwitch::ignored);
  // Ends the session's open-crawl watcher.
  ~McpServer() override;
  McpServer(const McpServer&) = delete;
  McpServer& operator=(const McpServer&) = delete;

  const service::Service& service() const { return service_; }
  const ToolCatalogue& tools() const { return tools_; }
  const PromptCatalogue& prompts() const { return prompts_; }

  // What `initialize` (and `server/discover`) announce; the same every time.
  ServerInfo server_info() const { return quarnel_server_info(); }
  ServerInfo get_info() const { return server_info(); }

  core::json::Value list_tools() const { return tools_.list(); }
  // The named tool's result, or -32602 "tool not found".
  // `cancel`: the call's signal, which the tools that run long watch.
  Awaitable<CallResult> call_tool(std::string_view name, const core::json::Value* arguments,
                                  std::shared_ptr<CancelSignal> cancel = nullptr);

  core::json::Value list_prompts() const { return prompts_.list(); }
  // The named prompt's message, or its -32602 error.
  CallResult get_prompt(std::string_view name, const core::json::Value* arguments) const {
    return prompts_.get(name, arguments);
  }

  core::json::Value list_resources() const;
  core::json::Value list_resource_templates() const;
  Awaitable<CallResult> read_resource(std::string uri) const;

  // `subscriptions/listen` (2026-07-28 on), after the framework reduced the
  // client's filter to what the server advertises: acknowledges, then
  // forwards open-crawl changes until the request is cancelled, the
  // service's events end or a notification cannot be delivered.
  Awaitable<CallResult> listen(CallContext context, bool resources_list_changed) const;

  // SessionHandler
  std::set<std::string, std::less<>> methods() const override;
  Awaitable<CallResult> call(Message request, CallContext context) override;
  void notified(const Message& notification, const CallContext& context) override;

 private:
  // Reads the settings again when they changed; the refusal when this
  // server follows the console's switch and it is off or cannot be checked.
  Awaitable<std::optional<RpcError>> follow_settings(const CallContext& context);

  service::Service service_;
  ConsoleSwitch console_;
  ToolCatalogue tools_;
  PromptCatalogue prompts_;
  std::atomic<bool> watching_{false};
  // What was set aside beside a crawl since this session's last answer.
  store::SetAsideNotices set_aside_;
  // Set when the session ends, so that its watcher lets its receiver go.
  std::shared_ptr<CancelSignal> session_end_ = std::make_shared<CancelSignal>();
};

// Whether a service event changes what a client sees of the open crawls: a
// crawl opened or closed, or one that started, finished or failed.
bool changes_open_crawls(const service::ServiceEvent& event);

// The per-session task that tells the client of every such change until the
// session ends, the service's events end or a notification cannot be sent.
Awaitable<void> watch_open_crawls(std::function<bool(core::json::Value)> notify,
                                  service::ServiceEventReceiver receiver, std::shared_ptr<CancelSignal> session_end);

// The notification both the watcher and a listener send.
core::json::Value list_changed_notification();

}  // namespace quarnel::mcp
