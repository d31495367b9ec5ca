// query_urls: one page of the URL grid, cut to the chosen columns and with
// the values data imports attached; for the tab `logs` a page of Bot hits.
#include <unordered_map>

#include "mcp/params/answer_trim.h"
#include "mcp/params/url_answers.h"
#include "mcp/server/mcp_server.h"
#include "mcp/server/tool_checks.h"
#include "mcp/server/tools/handler_support.h"
#include "mcp/server/tools/tool_handlers.h"

namespace quarnel::mcp {

namespace json = core::json;

namespace {

// The column names: the URL row's keys but its last three (toc_links,
// tables and lists, which no column selects), in the row's order.
const std::vector<std::string>& column_names() {
  // Built once, on the first call, so the reference handed out stays valid for later calls.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> keys;
    // The names come from serializing an empty row, so a key renamed in the serializer is renamed
    // here as well.
    const json::Value row = serialize_url_row(store::PageRow{});
    for (const json::Member& m : row.as_object()) keys.push_back(m.key);
    // The cut goes by position. A key appended after lists would drop out of the names itself and
    // let toc_links in.
    keys.resize(keys.size() - 3);
    return keys;
  }();
  return names;
}
// The order here is the order of the members in a default row. The list is handed out unchecked
// and the picking loop skips a name the row lacks, so a misspelt one would vanish without an
// error.
const std::vector<std::string> kDefaultColumns = {"url", "status", "indexability", "title", "depth", "inlinks"};

constexpr std::string_view kBotHitsNote =
    "Filter ids: logs.all (or all), logs.bot_error, logs.hit_not_in_crawl, logs.hit_despite_robots, "
    "logs.indexable_never_hit, hit_by_ai, hit_by_search, bot_redirect, hit_not_indexable.";

// An absent list means the defaults, while an empty one stays empty and yields rows without
// columns. Names are compared exactly, so "URL" is refused.
core::Result<std::vector<std::string>, std::string> chosen_columns(const std::optional<Texts>& columns) {
  if (!columns) return kDefaultColumns;
  // Looked for before the names are checked, so {"all", "bogus"} is accepted and gives the full
  // set.
  if (std::find(columns->begin(), columns->end(), "all") != columns->end()) {
    return column_names();
  }
  for (const std::string& name : *columns) {
    const auto& names = column_names();
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      std::string all;
      for (const std::string& column : names) all += (all.empty() ? "" : ", ") + column;
      return core::fail("unknown column '" + name + "'. Valid columns: " + all);
    }
  }
  return *columns;
}

// Keeps absent apart from empty: no text becomes null, "" stays an empty string.
json::Value optional_text(const std::optional<std::string>& text) { return text ? json::Value(*text) : json::Value(); }

// The import sources with their columns, and each page URL's values; none
// when anything fails, so the answer goes out without imported data.
struct PageImports {
  json::Array sources;
  std::unordered_map<std::string, json::Value> values;
};

Awaitable<std::optional<PageImports>> page_imports(const service::Service& service, const std::string& id,
                                                    std::vector<std::string> urls) {
  auto sources = co_await service.list_import_sources(id);
  // No source at all also gives nullopt, which leaves imported_columns out of the answer.
  if (!sources || sources->empty()) co_return std::nullopt;
  PageImports imports;
  for (const service::ImportSource& source : *sources) {
    auto columns = co_await service.import_columns(id, source.name);
    if (!columns) co_return std::nullopt;
    json::Array written;
    for (const store::ImportColumn& column : *columns) written.push_back(serialize_import_column(column));
    imports.sources.emplace_back(json::Object{{"source", source.name}, {"columns", std::move(written)}});
  }
  // Taken before urls is moved into the call below.
  const std::size_t count = urls.size();
  auto values = co_await service.imported_values_of_urls(id, std::move(urls));
  if (!values) co_return std::nullopt;
  imports.values.reserve(count);
  for (const auto& [url, list] : *values) {
    json::Array written;
    for (const store::ImportedValue& v : list) {
      written.push_back(serialize_imported_value(service::ImportedValueRow{v.source, v.column, v.text, v.number}));
    }
    json::Value array(std::move(written));
    // The rows are trimmed before these values are attached, so the values need a trim of their
    // own.
    trim_answer(array);
    imports.values.insert_or_assign(url, std::move(array));
  }
  co_return imports;
}

// Takes params by value because the coroutine still reads them after its awaits. Unlike missing
// import data, a failed count fails the whole answer.
Awaitable<ToolOutcome> bot_hits_page(const service::Service& service, const std::string& id, QueryUrlsParams params,
                                     std::uint64_t offset, std::uint64_t limit) {
  // The parsed filter goes to the query; params.filter keeps the text as sent for the echo in the
  // answer.
  auto filter = parse_bot_hits_filter(params.filter);
  if (!filter) co_return core::fail(std::move(filter).error());
  service::BotHitsQuery query;
  query.filter = *filter;
  query.bot = params.bot;
  query.sort = params.sort_by;
  query.descending = params.sort_desc.value_or(false);
  query.offset = offset;
  query.limit = limit;
  auto page = co_await service.bot_hit_rows(id, std::move(query));
  if (!page) co_return service_failure(std::move(page).error());
  // Asked with the crawl id alone, so the counts stay the same whichever bot or filter is chosen.
  auto counts = co_await service.bot_hit_counts(id);
  if (!counts) co_return service_failure(std::move(counts).error());
  json::Array rows;
  for (const store::BotHitRow& row : page->rows) rows.push_back(serialize_bot_hit_row(row));
  const std::uint64_t returned = rows.size();
  co_return json::Value(json::Object{
      {"crawl_id", id},
      {"tab", "logs"},
      {"filter", optional_text(params.filter)},
      {"bot", optional_text(params.bot)},
      {"total", page->total},
      {"offset", offset},
      {"limit", limit},
      {"next_offset", next_offset(offset, returned, page->total)},
      {"counts", serialize_bot_hit_counts(*counts)},
      {"rows", std::move(rows)},
      {"note", kBotHitsNote},
  });
}

}  // namespace

// Settles tab, offset and limit first, then either hands over to bot_hits_page or queries one page
// of URLs, cuts each row to the columns and joins the imported values by URL.
Awaitable<ToolOutcome> handle_query_urls(McpServer& server, QueryUrlsParams params) {
  const service::Service& service = server.service();
  const std::string id = trimmed(params.crawl_id);
  std::optional<core::Tab> tab;
  if (params.tab) {
    auto parsed = parse_tab_id(*params.tab);
    if (!parsed) co_return core::fail(std::move(parsed).error());
    tab = *parsed;
  }
  const std::uint64_t offset = params.offset.value_or(0);
  const std::uint64_t limit = page_limit(params.limit, 50, 200);
  // Branches off before the columns are checked, so an unknown column is no error on this tab.
  // Offset and limit are already worked out, as params is moved away here.
  if (tab == core::Tab::logs) co_return co_await bot_hits_page(service, id, std::move(params), offset, limit);

  auto columns = chosen_columns(params.columns);
  if (!columns) co_return core::fail(std::move(columns).error());
  service::UrlQuery query;
  if (tab) query.tab = *tab;
  // A blank filter counts as none, but any other is passed on with its blanks. For search only the
  // empty string counts as none.
  if (params.filter && !core::text::trim_white_space(*params.filter).empty()) query.filter = params.filter;
  if (params.search && !params.search->empty()) query.search = params.search;
  query.sort_by = params.sort_by;
  query.sort_desc = params.sort_desc.value_or(false);
  query.offset = offset;
  query.limit = limit;
  auto page = co_await service.query_urls(id, std::move(query));
  if (!page) co_return service_failure(std::move(page).error());

  json::Array rows;
  rows.reserve(page->rows.size());
  std::vector<std::string> urls;
  urls.reserve(page->rows.size());
  for (const store::PageRow& row : page->rows) {
    json::Value written = serialize_url_row(row);
    // Works on the full row, so it has to run before values are copied out of it.
    store::null_pending_figures(written, page->link_figures);
    const json::Object& all = written.as_object();
    json::Object picked;
    for (const std::string& name : *columns) {
      // A repeated name keeps its first place: title, url, title gives title, then url.
      if (const json::Value* value = all.find(name); value && !picked.contains(name)) {
        picked.insert_or_assign(name, *value);
      }
    }
    json::Value value(std::move(picked));
    trim_answer(value);
    rows.push_back(std::move(value));
    // Kept for every row, even when url is not a chosen column, so that urls[i] belongs to rows[i]
    // in the join below.
    urls.push_back(row.url);
  }
  // Passes a copy, since the loop below still looks up by urls.
  auto imports = co_await page_imports(service, id, urls);
  if (imports) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      auto found = imports->values.find(urls[i]);
      if (found == imports->values.end()) continue;
      rows[i].as_object().insert_or_assign("imported", std::move(found->second));
      // The value has been moved out, so a second row with the same URL must find no entry rather
      // than an emptied one.
      imports->values.erase(found);
    }
  }
  // Counted before rows is moved into the answer.
  const std::uint64_t returned = rows.size();
  json::Object answer{
      {"crawl_id", id},
      {"total", page->total},
      {"offset", offset},
      {"returned", returned},
      {"next_offset", next_offset(offset, returned, page->total)},
      {"rows", std::move(rows)},
  };
  // Depends on the sources alone, so the columns are listed even when no row on the page has a
  // value.
  if (imports) answer.insert_or_assign("imported_columns", std::move(imports->sources));
  co_return json::Value(std::move(answer));
}

}  // namespace quarnel::mcp
