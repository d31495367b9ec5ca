// accept_finding, unaccept_finding and list_accepted: thin over the
// service, which checks, writes and refreshes the overview.
#include "mcp/params/url_answers.h"
#include "mcp/server/mcp_server.h"
#include "mcp/server/tools/handler_support.h"
#include "mcp/server/tools/tool_handlers.h"

namespace quarnel::mcp {

namespace json = core::json;

namespace {

json::Value optional_text(const std::optional<std::string>& text) { return text ? json::Value(*text) : json::Value(); }

}  // namespace

Awaitable<ToolOutcome> handle_accept_finding(McpServer& server, AcceptFindingParams params) {
  const std::string id = trimmed(params.crawl_id);
  auto accepted = co_await server.service().accept_finding(id, params.issue_id, params.url, params.note.value_or(""));
  if (!accepted) co_return service_failure(std::move(accepted).error());
  co_return json::Value(json::Object{{"crawl_id", id}, {"accepted", params.issue_id}, {"url", optional_text(params.url)}});
}

Awaitable<ToolOutcome> handle_unaccept_finding(McpServer& server, UnacceptFindingParams params) {
  const std::string id = trimmed(params.crawl_id);
  auto restored = co_await server.service().unaccept_finding(id, params.issue_id, params.url);
  if (!restored) co_return service_failure(std::move(restored).error());
  co_return json::Value(json::Object{
      {"crawl_id", id}, {"restored", *restored}, {"issue_id", params.issue_id}, {"url", optional_text(params.url)}});
}

Awaitable<ToolOutcome> handle_list_accepted(McpServer& server, CrawlIdParams params) {
  const std::string id = trimmed(params.crawl_id);
  auto list = co_await server.service().list_accepted(id);
  if (!list) co_return service_failure(std::move(list).error());
  json::Array accepted;
  for (const store::AcceptedFinding& finding : *list) accepted.push_back(serialize_accepted_finding(finding));
  co_return json::Value(json::Object{{"crawl_id", id}, {"accepted", std::move(accepted)}});
}

}  // namespace quarnel::mcp
