// list_cards: the stored card rows of an open crawl, paged under a card
// filter. The other card tools are not built yet.
#include <array>
#include <cmath>

#include "mcp/server/mcp_server.h"
#include "mcp/server/tools/handler_support.h"
#include "mcp/server/tools/tool_handlers.h"

namespace quarnel::mcp {

namespace json = core::json;

namespace {

struct FilterWord {
  std::string_view word;
  store::CardFilter filter;
  std::optional<core::CardKind> kind;  // what the word selects when `kind` is absent
};

constexpr std::array<FilterWord, 11> kFilterWords = {{
    {"all", store::CardFilter::all, std::nullopt},
    {"products", store::CardFilter::products, core::CardKind::product},
    {"pages", store::CardFilter::all, core::CardKind::page},
    {"incomplete", store::CardFilter::missing, std::nullopt},
    {"missing", store::CardFilter::missing, std::nullopt},
    {"missing_fields", store::CardFilter::missing, std::nullopt},
    {"not_found", store::CardFilter::not_found, std::nullopt},
    {"feed_ready", store::CardFilter::feed_ready, std::nullopt},
    {"feed-ready", store::CardFilter::feed_ready, std::nullopt},
    {"proposals", store::CardFilter::proposals, std::nullopt},
    {"bot_hits", store::CardFilter::bot_hits, std::nullopt},
}};

json::Value card_row_entry(const core::CardRow& row) {
  return json::Object{
      {"url", row.url},
      {"kind", row.kind == core::CardKind::product ? "product" : "page"},
      {"title", row.title ? json::Value(*row.title) : json::Value()},
      {"missing_openai", row.missing_openai},
      {"missing_merchant", row.missing_merchant},
      {"not_found", row.not_found},
      {"proposals", row.proposals},
      {"priority", row.priority && std::isfinite(*row.priority) ? json::Value(*row.priority) : json::Value()},
      {"feed_ready", json::Object{{"openai", row.ready_openai}, {"merchant", row.ready_merchant}}},
  };
}

}  // namespace

Awaitable<ToolOutcome> handle_list_cards(McpServer& server, ListCardsParams params) {
  const std::string id = trimmed(params.crawl_id);
  const FilterWord* word = &kFilterWords[0];
  if (params.filter) {
    word = nullptr;
    for (const FilterWord& w : kFilterWords) {
      if (w.word == *params.filter) word = &w;
    }
    if (!word) {
      co_return core::fail("unknown filter `" + *params.filter +
                           "`: use all, products, pages, incomplete, proposals, feed_ready or not_found");
    }
  }
  std::optional<core::CardKind> kind = word->kind;
  if (params.kind) {
    if (*params.kind != "page" && *params.kind != "product") {
      co_return core::fail("unknown kind `" + *params.kind + "`: use product or page");
    }
    kind = *params.kind == "product" ? core::CardKind::product : core::CardKind::page;
  }
  store::CardQuery query;
  query.kind = kind;
  query.filter = word->filter;
  query.sort = store::CardSort::kind;
  query.offset = params.offset.value_or(0);
  query.limit = page_limit(params.limit, 50, 200);
  auto list = co_await server.service().list_cards(id, std::move(query));
  if (!list) co_return service_failure(std::move(list).error());
  json::Array cards;
  for (const core::CardRow& row : list->rows) cards.push_back(card_row_entry(row));
  const std::uint64_t returned = cards.size();
  co_return json::Value(json::Object{
      {"total", list->total},
      {"offset", list->offset},
      {"returned", returned},
      {"next_offset", next_offset(list->offset, returned, list->total)},
      {"cards", std::move(cards)},
  });
}

}  // namespace quarnel::mcp
