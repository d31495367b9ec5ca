// get_url_details, get_inlinks and get_outlinks: one URL of an open crawl in
// one bounded answer, and the pages of its links.
#include <map>

#include "analysis/site/link_graph.h"
#include "mcp/params/answer_trim.h"
#include "mcp/params/url_answers.h"
#include "mcp/server/listing_answers.h"
#include "mcp/server/mcp_server.h"
#include "mcp/server/tools/handler_support.h"
#include "mcp/server/tools/tool_handlers.h"

namespace quarnel::mcp {

namespace json = core::json;

namespace {

// The first `count` characters (code points) of UTF-8 text.
void keep_characters(std::string& text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen++ == count) {
      text.resize(i);
      return;
    }
  }
}

json::Array link_sample(const std::vector<core::Link>& rows, std::uint64_t count) {
  json::Array sample;
  for (std::size_t i = 0; i < rows.size() && i < count; ++i) sample.push_back(serialize_link(rows[i]));
  return sample;
}

constexpr std::uint32_t kRobotsNofollow = 2;  // bit of the stored row's robots flags

// The links of a sample as the crawl counted and followed them: only the
// kinds that count as inlinks, from other pages, and a hyperlink on a page
// whose robots directives say nofollow is nofollow.
Awaitable<std::vector<core::Link>> counted_inlinks(McpServer& server, const std::string& crawl_id,
                                                   const std::string& url, std::vector<core::Link> rows,
                                                   std::uint64_t count) {
  std::vector<core::Link> kept;
  std::map<std::string, bool> nofollow_pages;
  for (core::Link& link : rows) {
    if (kept.size() >= count) break;
    if (!analysis::counts_as_link(link.kind) || link.from == url) continue;
    if (link.kind == core::LinkKind::hyperlink && !link.nofollow) {
      auto known = nofollow_pages.find(link.from);
      if (known == nofollow_pages.end()) {
        auto row = co_await server.service().url_row(crawl_id, link.from);
        const bool nofollow = row && *row && ((*row)->robots_flags & kRobotsNofollow) != 0;
        known = nofollow_pages.emplace(link.from, nofollow).first;
      }
      link.nofollow = known->second;
    }
    kept.push_back(std::move(link));
  }
  co_return kept;
}

Awaitable<ToolOutcome> links_page(McpServer& server, LinksParams params, int direction, std::string_view label) {
  const std::string id = trimmed(params.crawl_id);
  const std::uint64_t offset = params.offset.value_or(0);
  const std::uint64_t limit = page_limit(params.limit, 50, 200);
  auto page = co_await server.service().link_rows(id, trimmed(params.url), direction, offset, limit);
  if (!page) co_return service_failure(std::move(page).error());
  page->offset = offset;
  co_return links_answer(id, params.url, label, *page);
}

}  // namespace

Awaitable<ToolOutcome> handle_get_url_details(McpServer& server, UrlDetailsParams params) {
  const std::uint64_t sample = std::min<std::uint64_t>(params.link_sample.value_or(10), 50);
  const std::string id = trimmed(params.crawl_id);
  auto details = co_await server.service().get_url_details(id, trimmed(params.url));
  if (!details) co_return service_failure(std::move(details).error());
  core::PageRecord& record = details->page;
  record.fetch.request_headers.clear();
  record.fetch.body.clear();
  record.fetch.rendered_html.reset();
  record.fetch.screenshot_png.reset();
  // The grid's count; the store's links to the URL also hold its own
  // canonical and hreflang tags and other kinds that are no inlinks. No
  // value until the analysis has counted it.
  const json::Value inlinks_total = store::has_figure(details->link_figures, store::LinkFigure::inlinks)
                                        ? json::Value(std::uint64_t{record.inlinks})
                                        : json::Value();
  std::vector<core::Link> inlinks =
      co_await counted_inlinks(server, id, record.url, std::move(details->inlinks.rows), sample);
  std::vector<core::Link> outlinks = std::move(details->outlinks.rows);
  if (record.data && (record.data->directives.nofollow || record.data->directives.none)) {
    for (core::Link& link : outlinks) {
      if (link.kind == core::LinkKind::hyperlink) link.nofollow = true;
    }
  }
  std::uint64_t page_links = 0;
  if (record.data) {
    // A stored record keeps its page's links in the link table, not in its
    // page data: there they are the page's outlinks.
    page_links = record.data->links.empty() ? details->outlinks.total : record.data->links.size();
    record.data->links.clear();
    keep_characters(record.data->text, 600);
  }
  json::Value written_record = serialize_page_row(record);
  store::null_pending_figures(written_record, details->link_figures);
  cap_arrays(written_record, 25);
  trim_answer(written_record);
  json::Value row;
  if (details->row) {
    row = serialize_url_row(*details->row);
    store::null_pending_figures(row, details->link_figures);
    trim_answer(row);
  }
  json::Array issues;
  for (const store::Finding& finding : details->findings) issues.push_back(serialize_issue_row(finding));
  json::Array imported_rows;
  for (const service::ImportedValueRow& value : details->imported) imported_rows.push_back(serialize_imported_value(value));
  json::Value imported(std::move(imported_rows));
  trim_answer(imported);
  json::Array plugin_columns;
  for (const service::PluginColumnValue& value : details->plugin_columns) {
    plugin_columns.push_back(serialize_plugin_column(value));
  }
  json::Value answer = json::Object{
      {"crawl_id", id},
      {"url", params.url},
      {"row", std::move(row)},
      {"record", std::move(written_record)},
      {"page_links_in_record", page_links},
      {"issues", std::move(issues)},
      {"imported", std::move(imported)},
      {"inlinks", json::Object{{"total", inlinks_total}, {"sample", link_sample(inlinks, sample)}}},
      {"outlinks", json::Object{{"total", details->outlinks.total}, {"sample", link_sample(outlinks, sample)}}},
      {"plugin_columns", std::move(plugin_columns)},
  };
  trim_answer(answer);
  co_return answer;
}

Awaitable<ToolOutcome> handle_get_inlinks(McpServer& server, LinksParams params) {
  co_return co_await links_page(server, std::move(params), 0, "in");
}

Awaitable<ToolOutcome> handle_get_outlinks(McpServer& server, LinksParams params) {
  co_return co_await links_page(server, std::move(params), 1, "out");
}

}  // namespace quarnel::mcp
