// list_crawls, open_crawl and delete_crawl: the crawls an assistant can work
// with, the loading of a saved crawl file and its deletion for good.
#include "mcp/server/crawl_answers.h"
#include "mcp/server/listing_answers.h"
#include "mcp/server/mcp_server.h"
#include "mcp/server/tools/handler_support.h"
#include "mcp/server/tools/tool_handlers.h"

namespace quarnel::mcp {

namespace json = core::json;

Awaitable<ToolOutcome> handle_list_crawls(McpServer& server, ListCrawlsParams params) {
  const std::uint64_t limit = page_limit(params.limit, 30, 200);
  auto crawls = co_await server.service().list_crawls();
  if (!crawls) co_return service_failure(std::move(crawls).error());
  // What open_crawl opens for this caller, no more: a link in the crawls
  // folder to a crawl file outside it is none of its crawls.
  std::erase_if(*crawls, [&](const service::CrawlSummary& crawl) {
    return !server.service().check_remote_crawl_file(crawl.path);
  });
  json::Array entries = crawl_entries(*crawls, limit);
  const std::uint64_t returned = entries.size();
  co_return json::Value(json::Object{
      {"total", static_cast<std::uint64_t>(crawls->size())}, {"returned", returned}, {"crawls", std::move(entries)}});
}

Awaitable<ToolOutcome> handle_open_crawl(McpServer& server, OpenCrawlParams params) {
  const service::Service& service = server.service();
  auto id = co_await service.open_crawl(std::filesystem::path(params.path), service::Caller::remote);
  if (!id) co_return service_failure(std::move(id).error());
  auto status = co_await service.crawl_status(*id);
  if (!status) co_return service_failure(std::move(status).error());
  json::Value answer = crawl_status_answer(*status);
  if (status->told.outcome != service::CrawlOutcome::idle) {
    if (auto counts = co_await service.issue_counts(*id)) {
      answer.as_object().insert_or_assign("issue_counts", issue_counts_answer(*counts, status->told));
    }
  }
  co_return answer;
}

Awaitable<ToolOutcome> handle_delete_crawl(McpServer& server, DeleteCrawlParams params) {
  if (!params.confirm) {
    co_return core::fail(std::string("deleting a crawl cannot be undone: call again with confirm=true if you are sure"));
  }
  service::CrawlTarget target;
  if (params.crawl_id) {
    target = service::CrawlId{trimmed(*params.crawl_id)};
  } else if (params.path) {
    target = service::CrawlPath{std::filesystem::path(*params.path)};
  } else {
    co_return core::fail(std::string("give `crawl_id` or `path`"));
  }
  // Only the crawls folder's files, by path or by id: the assistant must not
  // reach other files the user can delete.
  auto deleted = co_await server.service().delete_crawl(std::move(target), service::Caller::remote);
  if (!deleted) co_return service_failure(std::move(deleted).error());
  co_return json::Value(json::Object{{"deleted", true}});
}

}  // namespace quarnel::mcp
