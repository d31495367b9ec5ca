// serp_preview: how a title and a description would show as a search
// result, from the texts given or from a crawled page.
#include "analysis/serp_preview.h"
#include "mcp/params/analysis_answers.h"
#include "mcp/server/mcp_server.h"
#include "mcp/server/tools/handler_support.h"
#include "mcp/server/tools/tool_handlers.h"

namespace quarnel::mcp {

namespace json = core::json;

Awaitable<ToolOutcome> handle_serp_preview(McpServer& server, SerpPreviewParams params) {
  std::string title = params.title.value_or("");
  std::string description = params.description.value_or("");
  std::string url = params.url.value_or("");
  if (params.crawl_id && params.page_url) {
    const std::string id = trimmed(*params.crawl_id);
    // Looked up exactly: a search by text would find every page under a
    // home page and could miss the page itself among the first rows.
    auto row = co_await server.service().url_row(id, *params.page_url);
    if (!row) co_return service_failure(std::move(row).error());
    if (!*row) co_return core::fail(*params.page_url + " is not in crawl " + id);
    if (title.empty()) title = (*row)->title.value_or("");
    if (description.empty()) description = (*row)->meta_desc.value_or("");
    if (url.empty()) url = (*row)->url;
  }
  if (title.empty() && description.empty()) {
    co_return core::fail(std::string("give `title` and/or `description`, or `crawl_id` + `page_url`"));
  }
  const core::Thresholds defaults;
  co_return serialize_serp_preview(analysis::serp_preview(title, description, url, defaults));
}

}  // namespace quarnel::mcp
