/*
 * Builds the table of tools the MCP server offers and turns it into the answer that lists them.
 * build() gives each tool a name, a description, hints and a binding, which pairs the input schema
 * shown to clients with the function that runs the call. add() replaces a binding that has no
 * function with a stub, so that an entry can be called whether or not its handler exists. find()
 * looks up one entry for a call, while list() writes out the whole table through
 * tool_list_entry().
 */
#include "mcp/server/tool_catalogue.h"

#include "mcp/server/tool_descriptions.h"
#include "mcp/server/tool_error_text.h"
#include "mcp/server/tools/tool_handlers.h"

namespace quarnel::mcp {
namespace json = core::json;
namespace {

// Short names that keep the rows of build() readable. The braces there fill ToolHints by position,
// so the four values must follow the order of its fields.
constexpr std::optional<bool> yes = true;
constexpr std::optional<bool> no = false;
constexpr std::optional<bool> na = std::nullopt;  // absent: left out

// The record schema a tool advertises while its handler is still a stub.
std::shared_ptr<const json::Value> stub_schema(std::string_view name) {
  using Schema = std::shared_ptr<const json::Value> (*)();
  // Holds function pointers rather than schemas, so a record's schema is asked for when its tool
  // is matched and not for the whole table. The record named here should be the one the tool's row
  // in build() reads; otherwise the advertised schema changes when a stub gets its handler. A tool
  // that takes parameters needs a row in both places.
  static const std::pair<std::string_view, Schema> kRecords[] = {
      {"start_crawl", &cached_schema<StartCrawlParams>},
      {"crawl_status", &cached_schema<CrawlStatusParams>},
      {"pause_crawl", &cached_schema<CrawlIdParams>},
      {"resume_crawl", &cached_schema<ResumeCrawlParams>},
      {"stop_crawl", &cached_schema<CrawlIdParams>},
      {"run_analysis", &cached_schema<CrawlIdParams>},
      {"list_crawls", &cached_schema<ListCrawlsParams>},
      {"open_crawl", &cached_schema<OpenCrawlParams>},
      {"delete_crawl", &cached_schema<DeleteCrawlParams>},
      {"import_data", &cached_schema<ImportDataParams>},
      {"import_logs", &cached_schema<ImportLogsParams>},
      {"query_urls", &cached_schema<QueryUrlsParams>},
      {"get_url_details", &cached_schema<UrlDetailsParams>},
      {"get_inlinks", &cached_schema<LinksParams>},
      {"get_outlinks", &cached_schema<LinksParams>},
      {"list_issues", &cached_schema<ListIssuesParams>},
      {"get_issue_urls", &cached_schema<IssueUrlsParams>},
      {"accept_finding", &cached_schema<AcceptFindingParams>},
      {"unaccept_finding", &cached_schema<UnacceptFindingParams>},
      {"list_accepted", &cached_schema<CrawlIdParams>},
      {"list_filters", &cached_schema<ListFiltersParams>},
      {"content_grade", &cached_schema<ContentGradeParams>},
      {"ngrams", &cached_schema<NgramsParams>},
      {"compare_crawls", &cached_schema<CompareParams>},
      {"serp_preview", &cached_schema<SerpPreviewParams>},
      {"export", &cached_schema<ExportParams>},
      {"bulk_export", &cached_schema<BulkExportParams>},
      {"report", &cached_schema<ReportParams>},
      {"generate_sitemap", &cached_schema<SitemapParams>},
      {"mirror_site", &cached_schema<MirrorSiteParams>},
      {"mirror_status", &cached_schema<MirrorJobParams>},
      {"cancel_mirror", &cached_schema<MirrorJobParams>},
      {"get_config", &cached_schema<GetConfigParams>},
      {"set_config", &cached_schema<SetConfigParams>},
      {"list_cards", &cached_schema<ListCardsParams>},
      {"get_card", &cached_schema<GetCardParams>},
      {"propose_card_properties", &cached_schema<ProposeCardPropertiesParams>},
      {"list_scenarios", &cached_schema<ListScenariosParams>},
      {"search_cards", &cached_schema<SearchCardsParams>},
      {"submit_recommendation", &cached_schema<SubmitRecommendationParams>},
      {"propose_scenarios", &cached_schema<ProposeScenariosParams>},
  };
  // A linear search is enough, as it runs when a stub is bound and not on each call.
  for (const auto& [tool, schema] : kRecords) {
    if (tool == name) return schema();
  }
  // Reached by a name without a row, such as list_mirrors, list_plugins or chromium_status, which
  // take no parameters. A tool with parameters that is forgotten in the table also ends here, and
  // is advertised as taking none.
  return empty_object_schema();
}

// Tests whether the hint is present, not whether it is true: `no` is written as false, and `na`
// writes no key. The difference matters to clients, because MCP gives a missing hint a default of
// its own; a missing openWorldHint, for example, reads as true.
void put_hint(json::Object& annotations, std::string_view key, std::optional<bool> hint) {
  if (hint) annotations.insert_or_assign(std::string(key), *hint);
}

}  // namespace

// Reports arguments that don't fit the tool's record as a protocol error with the invalid_params
// code. The reader's own words follow the fixed prefix, so "missing crawl_id" becomes "failed to
// deserialize parameters: missing crawl_id".
RpcError deserialize_failure(std::string_view reader_message) {
  return {rpc_code::invalid_params, "failed to deserialize parameters: " + std::string(reader_message), std::nullopt};
}

std::shared_ptr<const json::Value> empty_object_schema() {
  // Built on the first call and shared by every later one; C++ makes the initialisation of a local
  // static run once even when threads race to it. The value is const because a change would show
  // in every tool that holds it.
  static const auto schema = std::make_shared<const json::Value>(
      json::Object{{"type", "object"}, {"properties", json::Object{}}});
  return schema;
}

// Adapts a handler that takes just the server to the signature all bindings share. The arguments a
// client sends are ignored rather than refused, and the cancel signal isn't passed on, so a
// handler bound this way doesn't learn through it that its call was cancelled.
ToolBinding without_params(Awaitable<ToolOutcome> (*handler)(McpServer&)) {
  return {empty_object_schema(),
          [handler](McpServer& server, const json::Value&, const std::shared_ptr<CancelSignal>&)
              -> Awaitable<ToolCallResult> {
            // The captured pointer lives in the closure and not in the coroutine's frame, so the
            // stored function must still exist when the coroutine runs. The co_await also turns
            // the handler's ToolOutcome into the ToolCallResult the binding promises.
            co_return co_await handler(server);
          }};
}

// The null function is the mark add() looks for. The empty schema beside it never reaches a client
// by way of add(), which swaps the whole binding for the stub's.
ToolBinding not_available() { return {empty_object_schema(), nullptr}; }

// The tool is listed with the schema of its real parameters, but a call to it answers with an
// error outcome that says it isn't available. The arguments aren't read, so even malformed ones
// get that answer.
ToolBinding stub_binding(std::string_view name) {
  // Captures the name as a view, so its text must outlive the binding; the string literals in
  // build() do.
  return {stub_schema(name), [name](McpServer&, const json::Value&,
                                    const std::shared_ptr<CancelSignal>&) -> Awaitable<ToolCallResult> {
            co_return ToolOutcome::error(tool_not_available_text(name));
          }};
}

// Adding a name a second time replaces the earlier entry instead of failing, so a duplicate row in
// build() would silently win over the first.
void ToolCatalogue::add(std::string_view name, std::string_view description, ToolHints hints,
                        ToolBinding binding) {
  // Must come before the entry is made, as it replaces both schema and function; afterwards every
  // entry has a function to call.
  if (!binding.call) binding = stub_binding(name);
  entries_.insert_or_assign(
      name, ToolEntry{name, description, hints, std::move(binding.input_schema), std::move(binding.call)});
}

// Null for an unknown name, which the caller must check. Otherwise the pointer leads into the
// catalogue's own table, so it must not be used after the catalogue is gone.
const ToolEntry* ToolCatalogue::find(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

json::Value tool_list_entry(const ToolEntry& entry) {
  // In MCP the destructive and idempotent hints carry meaning for tools that aren't read-only,
  // which is why the read-only rows of build() leave two values absent.
  json::Object annotations;
  put_hint(annotations, "readOnlyHint", entry.hints.read_only);
  put_hint(annotations, "destructiveHint", entry.hints.destructive);
  put_hint(annotations, "idempotentHint", entry.hints.idempotent);
  put_hint(annotations, "openWorldHint", entry.hints.open_world);
  // The schema is dereferenced without a test, so an entry must have one; the bindings made here
  // all do. It is copied into the answer, since the shared original is const.
  return json::Object{{"name", entry.name},
                      {"description", entry.description},
                      {"inputSchema", *entry.input_schema},
                      {"annotations", std::move(annotations)}};
}

// Builds a fresh value on every call, with the schemas copied in, so the caller may change or move
// the result without touching the catalogue.
json::Value ToolCatalogue::list() const {
  json::Array tools;
  tools.reserve(entries_.size());
  for (const auto& [name, entry] : entries_) tools.push_back(tool_list_entry(entry));
  return json::Object{{"tools", std::move(tools)}};
}

// One row per tool, in registration order; the comment names the parameter
// record the tool's binding reads.
ToolCatalogue ToolCatalogue::build() {
  ToolCatalogue catalogue;
  // The record in with_params must be the one the handler takes. The single `na` drops one key, so
  // this tool is listed with three annotations.
  catalogue.add("start_crawl", tool_text::start_crawl, {no, no, na, yes}, with_params<StartCrawlParams>(&handle_start_crawl));  // StartCrawlParams
  // Two absent values here leave two annotations in the listing.
  catalogue.add("crawl_status", tool_text::crawl_status, {yes, na, na, no}, with_params<CrawlStatusParams>(&handle_crawl_status));  // CrawlStatusParams
  // pause_crawl, stop_crawl, run_analysis and list_accepted share CrawlIdParams, so a field added
  // for one of them is added for all four.
  catalogue.add("pause_crawl", tool_text::pause_crawl, {no, no, yes, no}, with_params<CrawlIdParams>(&handle_pause_crawl));  // CrawlIdParams
  catalogue.add("resume_crawl", tool_text::resume_crawl, {no, no, yes, yes}, with_params<ResumeCrawlParams>(&handle_resume_crawl));  // ResumeCrawlParams
  catalogue.add("stop_crawl", tool_text::stop_crawl, {no, no, yes, no}, with_params<CrawlIdParams>(&handle_stop_crawl));  // CrawlIdParams
  catalogue.add("run_analysis", tool_text::run_analysis, {no, no, yes, no}, with_params<CrawlIdParams>(&handle_run_analysis));  // CrawlIdParams
  catalogue.add("list_crawls", tool_text::list_crawls, {yes, na, na, no}, with_params<ListCrawlsParams>(&handle_list_crawls));  // ListCrawlsParams
  catalogue.add("open_crawl", tool_text::open_crawl, {no, no, yes, no}, with_params<OpenCrawlParams>(&handle_open_crawl));  // OpenCrawlParams
  // The one row with `yes` in second place.
  catalogue.add("delete_crawl", tool_text::delete_crawl, {no, yes, no, no}, with_params<DeleteCrawlParams>(&handle_delete_crawl));  // DeleteCrawlParams
  catalogue.add("import_data", tool_text::import_data, {no, no, na, no}, with_params<ImportDataParams>(&handle_import_data));  // ImportDataParams
  catalogue.add("import_logs", tool_text::import_logs, {no, no, na, no}, with_params<ImportLogsParams>(&handle_import_logs));  // ImportLogsParams
  catalogue.add("query_urls", tool_text::query_urls, {yes, na, na, no}, with_params<QueryUrlsParams>(&handle_query_urls));  // QueryUrlsParams
  catalogue.add("get_url_details", tool_text::get_url_details, {yes, na, na, no}, with_params<UrlDetailsParams>(&handle_get_url_details));  // UrlDetailsParams
  catalogue.add("get_inlinks", tool_text::get_inlinks, {yes, na, na, no}, with_params<LinksParams>(&handle_get_inlinks));  // LinksParams
  catalogue.add("get_outlinks", tool_text::get_outlinks, {yes, na, na, no}, with_params<LinksParams>(&handle_get_outlinks));  // LinksParams
  catalogue.add("list_issues", tool_text::list_issues, {yes, na, na, no}, with_params<ListIssuesParams>(&handle_list_issues));  // ListIssuesParams
  catalogue.add("get_issue_urls", tool_text::get_issue_urls, {yes, na, na, no}, with_params<IssueUrlsParams>(&handle_get_issue_urls));  // IssueUrlsParams
  catalogue.add("accept_finding", tool_text::accept_finding, {no, no, na, no}, with_params<AcceptFindingParams>(&handle_accept_finding));  // AcceptFindingParams
  catalogue.add("unaccept_finding", tool_text::unaccept_finding, {no, no, na, no}, with_params<UnacceptFindingParams>(&handle_unaccept_finding));  // UnacceptFindingParams
  catalogue.add("list_accepted", tool_text::list_accepted, {yes, na, na, no}, with_params<CrawlIdParams>(&handle_list_accepted));  // CrawlIdParams
  catalogue.add("list_filters", tool_text::list_filters, {yes, na, na, no}, with_params<ListFiltersParams>(&handle_list_filters));  // ListFiltersParams
  catalogue.add("content_grade", tool_text::content_grade, {yes, na, na, no}, with_params<ContentGradeParams>(&handle_content_grade));  // ContentGradeParams
  catalogue.add("ngrams", tool_text::ngrams, {yes, na, na, no}, with_params<NgramsParams>(&handle_ngrams));  // NgramsParams
  catalogue.add("compare_crawls", tool_text::compare_crawls, {yes, na, na, no}, with_params<CompareParams>(&handle_compare_crawls));  // CompareParams
  catalogue.add("serp_preview", tool_text::serp_preview, {yes, na, na, no}, with_params<SerpPreviewParams>(&handle_serp_preview));  // SerpPreviewParams
  // `export` is a keyword in C++, hence the underscore in the constant's name; clients still see
  // the tool as "export".
  catalogue.add("export", tool_text::export_, {no, no, yes, no}, with_params<ExportParams>(&handle_export));  // ExportParams
  catalogue.add("bulk_export", tool_text::bulk_export, {no, no, yes, no}, with_params<BulkExportParams>(&handle_bulk_export));  // BulkExportParams
  catalogue.add("report", tool_text::report, {no, no, yes, no}, with_params<ReportParams>(&handle_report));  // ReportParams
  catalogue.add("generate_sitemap", tool_text::generate_sitemap, {no, no, yes, no}, with_params<SitemapParams>(&handle_generate_sitemap));  // SitemapParams
  // Along with start_crawl and resume_crawl, one of the three rows that end in `yes`.
  catalogue.add("mirror_site", tool_text::mirror_site, {no, no, na, yes}, with_params<MirrorSiteParams>(&handle_mirror_site));  // MirrorSiteParams
  catalogue.add("mirror_status", tool_text::mirror_status, {yes, na, na, no}, with_params<MirrorJobParams>(&handle_mirror_status));  // MirrorJobParams
  // A tool without parameters has no record, so it goes through without_params and needs no row in
  // the stub table.
  catalogue.add("list_mirrors", tool_text::list_mirrors, {yes, na, na, no}, without_params(&handle_list_mirrors));  // none
  catalogue.add("cancel_mirror", tool_text::cancel_mirror, {no, no, yes, no}, with_params<MirrorJobParams>(&handle_cancel_mirror));  // MirrorJobParams
  catalogue.add("get_config", tool_text::get_config, {yes, na, na, no}, with_params<GetConfigParams>(&handle_get_config));  // GetConfigParams
  catalogue.add("set_config", tool_text::set_config, {no, no, yes, no}, with_params<SetConfigParams>(&handle_set_config));  // SetConfigParams
  catalogue.add("list_plugins", tool_text::list_plugins, {yes, na, na, no}, without_params(&handle_list_plugins));  // none
  catalogue.add("chromium_status", tool_text::chromium_status, {yes, na, na, no}, without_params(&handle_chromium_status));  // none
  // Here the fourth value is absent too, as for get_card, list_scenarios and search_cards, so a
  // single annotation remains and the client falls back on the protocol's defaults for the rest.
  catalogue.add("list_cards", tool_text::list_cards, {yes, na, na, na}, with_params<ListCardsParams>(&handle_list_cards));  // ListCardsParams
  catalogue.add("get_card", tool_text::get_card, {yes, na, na, na}, with_params<GetCardParams>(&handle_get_card));  // GetCardParams
  catalogue.add("propose_card_properties", tool_text::propose_card_properties, {no, no, na, no}, with_params<ProposeCardPropertiesParams>(&handle_propose_card_properties));  // ProposeCardPropertiesParams
  catalogue.add("list_scenarios", tool_text::list_scenarios, {yes, na, na, na}, with_params<ListScenariosParams>(&handle_list_scenarios));  // ListScenariosParams
  catalogue.add("search_cards", tool_text::search_cards, {yes, na, na, na}, with_params<SearchCardsParams>(&handle_search_cards));  // SearchCardsParams
  catalogue.add("submit_recommendation", tool_text::submit_recommendation, {no, no, na, no}, with_params<SubmitRecommendationParams>(&handle_submit_recommendation));  // SubmitRecommendationParams
  catalogue.add("propose_scenarios", tool_text::propose_scenarios, {no, no, na, no}, with_params<ProposeScenariosParams>(&handle_propose_scenarios));  // ProposeScenariosParams
  return catalogue;
}

}  // namespace quarnel::mcp
