// `urls`: one page of the URL rows of a tab or filter, as a table or JSON.
#include "cli/commands/console_output.h"
#include "cli/commands/crawl_arg.h"
#include "cli/commands/open_service.h"
#include "cli/commands/query_commands.h"
#include "cli/commands/tab_filter.h"
#include "core/json/json.h"
#include "core/records/page_data.h"
#include "service/service.h"
#include "store/link_figures.h"

namespace quarnel::cli {

// The tab and filter are resolved before the service is opened, so a mistyped tab fails without
// touching any crawl. Both parameters are references held across the awaits, so the caller must
// keep them alive until the coroutine finishes.
boost::asio::awaitable<Answer> cmd_urls(const UrlsArgs& args, const CliContext& context) {
  // Without a tab or filter: the internal HTML pages.
  service::UrlQuery query;
  query.tab = core::Tab::internal;
  query.filter = "internal.html";
  if (args.tab || args.filter) {
    auto resolved = resolve_tab_filter(args.tab, args.filter);
    if (!resolved) co_return core::fail(std::move(resolved).error());
    query.tab = resolved->tab;
    // Replaces the default even when it is empty: a tab given alone must drop "internal.html", or
    // that filter would be applied to another tab.
    query.filter = resolved->filter;
  }
  query.search = args.search;
  query.sort_by = args.sort;
  query.sort_desc = args.desc;
  query.offset = args.offset;
  query.limit = args.limit;

  auto service = open_service(context);
  if (!service) co_return core::fail(std::move(service).error());
  auto id = co_await resolve_crawl_arg(*service, args.crawl);
  if (!id) co_return core::fail(std::move(id).error());
  std::string query_id = *id;
  auto page = co_await service->query_urls(std::move(query_id), std::move(query));
  if (!page) co_return core::fail(from_service_error(page.error()));

  if (context.json) {
    // A figure the crawl's analysis has not computed yet is null, not the row's 0.
    core::json::Value answer = core::json::to_value(*page);
    if (core::json::Value* rows = answer.is_object() ? answer.as_object().find("rows") : nullptr;
        rows && rows->is_array()) {
      for (core::json::Value& row : rows->as_array()) store::null_pending_figures(row, page->link_figures);
    }
    auto done = print_json(answer);
    if (!done) co_return core::fail(std::move(done).error());
    // JSON output ends here, so the table and its "showing" line never mix into it.
    co_return 0;
  }
  Table table({"URL", "Status", "Indexability", "Title", "Depth", "Words", "ms"});
  // Columns count from zero: Status, Depth, Words and ms. A column added to the header shifts
  // these numbers and the order of the cells in add_row.
  for (std::size_t column : {1, 4, 5, 6}) table.right_align(column);
  for (const store::PageRow& row : page->rows) {
    // A cut page's words are those of the part read, and marked so.
    std::string words = row.word_count ? std::to_string(*row.word_count) : "";
    // A row with no word count keeps an empty cell, since a mark alone would say nothing.
    if (!words.empty() && store::page_row_cut_for_size(row)) words += core::kExtractionCutMark;
    table.add_row({row.url, std::to_string(row.status),
                   row.indexability == core::Indexability::indexable ? "Indexable" : "NonIndexable",
                   row.title.value_or(""), row.depth ? std::to_string(*row.depth) : "", std::move(words),
                   std::to_string(row.response_ms)});
  }
  if (auto done = layout_table_columns(table, 72); !done) co_return core::fail(std::move(done).error());
  const std::uint64_t shown = page->rows.size();
  // Rows are shown counted from one: offset 100 with 50 rows gives "showing 101-150". An empty
  // page has no first row, so it repeats the offset: "100-100", or "0-0" at the start, not
  // "101-100".
  const std::uint64_t first = shown == 0 ? page->offset : page->offset + 1;
  auto done = print_line("showing " + std::to_string(first) + "-" + std::to_string(page->offset + shown) + " of " +
                         std::to_string(page->total));
  if (!done) co_return core::fail(std::move(done).error());
  co_return 0;
}

}  // namespace quarnel::cli
