// `urls`: one page of the URL rows of a tab or filter, as a table or JSON.
#include "cli/commands/console_output.h"
#include "cli/commands/crawl_arg.h"
#include "cli/commands/open_service.h"
#include "cli/commands/query_commands.h"
#include "cli/commands/tab_filter.h"
#include "core/json/json.h"
#include "service/service.h"

namespace quarnel::core::json {

template <>
struct JsonRecord<store::PageRow> {
  static RecordDesc<store::PageRow> describe() {
    using R = store::PageRow;
    return {"UrlRow",
            {field<&R::id>("id"),
             field<&R::url>("url"),
             field<&R::status>("status"),
             field<&R::status_text>("status_text"),
             field<&R::resource_type>("resource_type"),
             field<&R::is_internal>("is_internal"),
             field<&R::is_https>("is_https"),
             field<&R::depth>("depth"),
             field<&R::indexability>("indexability"),
             field<&R::indexability_reason>("indexability_reason"),
             field<&R::blocked_by_robots>("blocked_by_robots"),
             field<&R::robots_flags>("robots_flags"),
             field<&R::in_sitemap>("in_sitemap"),
             field<&R::content_type>("content_type"),
             field<&R::title>("title"),
             field<&R::title_len>("title_len"),
             field<&R::title_px>("title_px"),
             field<&R::meta_desc>("meta_desc"),
             field<&R::meta_desc_len>("meta_desc_len"),
             field<&R::desc_px>("desc_px"),
             field<&R::h1>("h1"),
             field<&R::h1_len>("h1_len"),
             field<&R::h2>("h2"),
             field<&R::canonical>("canonical"),
             field<&R::lang>("lang"),
             field<&R::word_count>("word_count"),
             field<&R::size>("size"),
             field<&R::response_ms>("response_ms"),
             field<&R::content_hash>("content_hash"),
             field<&R::inlinks>("inlinks"),
             field<&R::unique_inlinks>("unique_inlinks"),
             field<&R::outlinks>("outlinks"),
             field<&R::external_outlinks>("external_outlinks"),
             field<&R::link_score>("link_score"),
             field<&R::redirect_url>("redirect_url"),
             field<&R::redirect_hops>("redirect_hops"),
             field<&R::duplicate_of>("duplicate_of"),
             field<&R::near_duplicate_of>("near_duplicate_of"),
             field<&R::near_duplicate_similarity>("near_duplicate_similarity"),
             field<&R::readability>("readability"),
             field<&R::error_kind>("error_kind"),
             field<&R::crawled_at>("crawled_at"),
             field<&R::toc_links>("toc_links"),
             field<&R::tables>("tables"),
             field<&R::lists>("lists")}};
  }
};

template <>
struct JsonRecord<service::UrlPage> {
  static RecordDesc<service::UrlPage> describe() {
    using P = service::UrlPage;
    return {"UrlPage",
            {field<&P::rows>("rows"), field<&P::total>("total"), field<&P::offset>("offset"),
             field<&P::limit>("limit")}};
  }
};

}  // namespace quarnel::core::json

namespace quarnel::cli {

boost::asio::awaitable<Answer> cmd_urls(const UrlsArgs& args, const CliContext& context) {
  // Without a tab or filter: the internal HTML pages.
  service::UrlQuery query;
  query.tab = core::Tab::internal;
  query.filter = "internal.html";
  if (args.tab || args.filter) {
    auto resolved = resolve_tab_filter(args.tab, args.filter);
    if (!resolved) co_return core::fail(std::move(resolved).error());
    query.tab = resolved->tab;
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
    auto done = print_json(*page);
    if (!done) co_return core::fail(std::move(done).error());
    co_return 0;
  }
  Table table({"URL", "Status", "Indexability", "Title", "Depth", "Words", "ms"});
  for (std::size_t column : {1, 4, 5, 6}) table.right_align(column);
  for (const store::PageRow& row : page->rows) {
    table.add_row({row.url, std::to_string(row.status),
                   row.indexability == core::Indexability::indexable ? "Indexable" : "NonIndexable",
                   row.title.value_or(""), std::to_string(row.depth),
                   row.word_count ? std::to_string(*row.word_count) : "", std::to_string(row.response_ms)});
  }
  if (auto done = layout_table_columns(table, 72); !done) co_return core::fail(std::move(done).error());
  const std::uint64_t shown = page->rows.size();
  const std::uint64_t first = shown == 0 ? page->offset : page->offset + 1;
  auto done = print_line("showing " + std::to_string(first) + "-" + std::to_string(page->offset + shown) + " of " +
                         std::to_string(page->total));
  if (!done) co_return core::fail(std::move(done).error());
  co_return 0;
}

}  // namespace quarnel::cli
