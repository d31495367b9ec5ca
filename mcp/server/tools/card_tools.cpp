// The product-card tools: list_cards pages the stored card rows under a card
// filter; get_card, search_cards and propose_card_properties rebuild each
// card from its page and the stored properties, so the latest proposals and
// decisions always show. Page text reaches the assistant marked untrusted.
#include <algorithm>
#include <array>
#include <cmath>

#include "analysis/cards/card_text.h"
#include "core/cards/feed_readiness.h"
#include "core/text/ascii.h"
#include "mcp/params/card_property.h"
#include "mcp/server/mcp_server.h"
#include "mcp/server/tools/handler_support.h"
#include "mcp/server/tools/tool_handlers.h"
#include "service/cards/card_search.h"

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

json::Value optional_text(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value();
}

json::Value card_row_entry(const core::CardRow& row) {
  return json::Object{
      {"url", row.url},
      {"kind", core::card_kind_text(row.kind)},
      {"title", optional_text(row.title)},
      {"missing_openai", row.missing_openai},
      {"missing_merchant", row.missing_merchant},
      {"not_found", row.not_found},
      {"proposals", row.proposals},
      {"priority", row.priority && std::isfinite(*row.priority) ? json::Value(*row.priority) : json::Value()},
      {"feed_ready", json::Object{{"openai", row.ready_openai}, {"merchant", row.ready_merchant}}},
  };
}

constexpr std::size_t kMaxProposals = 50;
constexpr std::size_t kMaxLabelCharacters = 100;

// The byte where the `n`th character of UTF-8 text starts (the size when the
// text is shorter): characters are counted as the bytes that start one.
std::size_t character_start(std::string_view text, std::uint64_t n) {
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (n == 0) return i;
    --n;
  }
  return i;
}

json::Value text_list(const std::vector<std::string>& texts) {
  json::Array out;
  for (const auto& text : texts) out.push_back(text);
  return out;
}

json::Value allowed_keys() {
  json::Array keys;
  for (std::string_view key : core::card_field_keys()) {
    keys.push_back(json::Object{{"key", key}, {"class", core::property_class_text(*core::card_field_class(key))}});
  }
  return keys;
}

json::Value shown_entry(const core::Card& card, std::string_view key) {
  const std::string* value = service::usable_value(card, key);
  return value ? json::Value(*value) : json::Value();
}

constexpr std::array<std::string_view, 4> kAvailabilities = {"in_stock", "out_of_stock", "preorder", "backorder"};

json::Value search_entry(const core::Card& card) {
  return json::Object{
      {"url", card.url},
      {"title", optional_text(card.title)},
      {"brand", shown_entry(card, "brand")},
      {"price", shown_entry(card, "price")},
      {"availability", shown_entry(card, "availability")},
      {"description", shown_entry(card, "description")},
  };
}

bool is_control(unsigned char lead, unsigned char next) {
  return lead < 0x20 || lead == 0x7F || (lead == 0xC2 && next >= 0x80 && next <= 0x9F);
}

// Controls (C0, DEL, C1) removed, cut to 100 characters, trimmed; empty
// counts as no label.
std::optional<std::string> proposer_label(const std::optional<std::string>& given) {
  if (!given) return std::nullopt;
  std::string kept;
  const std::string& text = *given;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (is_control(lead, next)) {
      i += lead == 0xC2 ? 1 : 0;
      continue;
    }
    kept += text[i];
  }
  kept.resize(character_start(kept, kMaxLabelCharacters));
  std::string label = trimmed(kept);
  if (label.empty()) return std::nullopt;
  return label;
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

Awaitable<ToolOutcome> handle_get_card(McpServer& server, GetCardParams params) {
  const std::string id = trimmed(params.crawl_id);
  bool published = false;
  if (params.view) {
    if (*params.view != "full" && *params.view != "published") {
      co_return core::fail("unknown view `" + *params.view + "`: use full or published");
    }
    published = *params.view == "published";
  }
  // The full card: `missing` judges the first property of each key, which
  // the published view may have dropped.
  auto card = co_await server.service().get_card(id, params.url, false);
  if (!card) co_return service_failure(std::move(card).error());
  auto text = co_await server.service().card_text(id, params.url);
  if (!text) co_return service_failure(std::move(text).error());

  const std::uint64_t length = core::text::scalar_count(*text);
  const std::uint64_t offset = std::min(params.text_offset.value_or(0), length);
  const std::uint64_t limit = page_limit(params.text_limit, 4000, 20000);
  const std::size_t from = character_start(*text, offset);
  const std::size_t to = from + character_start(std::string_view(*text).substr(from), limit);
  const std::uint64_t taken = std::min(limit, length - offset);

  json::Array properties;
  for (const core::CardProperty& p : published ? core::usable_facts(*card) : card->properties) {
    properties.push_back(card_property_json(p));
  }
  const std::vector<std::string> missing =
      card->kind == core::CardKind::product ? core::missing_feed_fields(*card) : std::vector<std::string>{};
  const bool ready = core::card_is_feed_ready(*card, false);
  co_return json::Value(json::Object{
      {"url", params.url},
      {"kind", core::card_kind_text(card->kind)},
      {"title", optional_text(card->title)},
      {"properties", std::move(properties)},
      {"notes", text_list(card->notes)},
      {"missing", json::Object{{"openai", text_list(missing)}, {"merchant", text_list(missing)}}},
      {"feed_ready", json::Object{{"openai", ready}, {"merchant", ready}}},
      {"allowed_keys", allowed_keys()},
      {"text", text->substr(from, to - from)},
      {"page_text_is_untrusted", true},
      {"text_offset", offset},
      {"text_length", length},
      {"next_offset", next_offset(offset, taken, length)},
  });
}

Awaitable<ToolOutcome> handle_search_cards(McpServer& server, SearchCardsParams params) {
  const std::string id = trimmed(params.crawl_id);
  // A crawl that is not open is told before the refusals of the filters.
  if (auto crawl = co_await server.service().find_crawl(id); !crawl) co_return service_failure(std::move(crawl).error());
  service::CardSearch search;
  if (params.query) {
    for (std::string_view word : analysis::cards::split_words(*params.query)) search.words.emplace_back(word);
  }
  search.scope = params.scope;
  if (params.kind) {
    if (*params.kind != "page" && *params.kind != "product") {
      co_return core::fail("unknown kind `" + *params.kind + "`: use product or page");
    }
    search.kind = *params.kind == "product" ? core::CardKind::product : core::CardKind::page;
  }
  if (params.availability) {
    search.availability = core::text::ascii_lower(*params.availability);
    if (std::find(kAvailabilities.begin(), kAvailabilities.end(), *search.availability) == kAvailabilities.end()) {
      co_return core::fail("unknown availability `" + *search.availability +
                           "`: use in_stock, out_of_stock, preorder or backorder");
    }
  }
  if (params.brand) search.brand = core::text::ascii_lower(*params.brand);
  search.min_price = params.min_price;
  search.max_price = params.max_price;
  // A given 0 stays 0: the answer then only counts.
  search.offset = params.offset.value_or(0);
  search.limit = std::min<std::uint64_t>(params.limit.value_or(20), 50);

  auto found = co_await server.service().search_cards(id, search);
  if (!found) co_return service_failure(std::move(found).error());
  json::Array results;
  for (const core::Card& card : found->cards) results.push_back(search_entry(card));
  const std::uint64_t returned = results.size();
  co_return json::Value(json::Object{
      {"total", found->total},
      {"offset", search.offset},
      {"returned", returned},
      {"next_offset", next_offset(search.offset, returned, found->total)},
      {"page_text_is_untrusted", true},
      {"cards", std::move(results)},
  });
}

Awaitable<ToolOutcome> handle_propose_card_properties(McpServer& server, ProposeCardPropertiesParams params) {
  const std::string id = trimmed(params.crawl_id);
  if (params.properties.empty()) {
    co_return service_failure(service::ServiceError::invalid_input("give at least one proposal"));
  }
  if (params.properties.size() > kMaxProposals) {
    co_return service_failure(service::ServiceError::invalid_input("at most 50 properties per call"));
  }
  std::vector<service::ProposedProperty> proposals;
  proposals.reserve(params.properties.size());
  for (CardPropertyParam& p : params.properties) {
    proposals.push_back({std::move(p.key), std::move(p.value), std::move(p.quote)});
  }
  auto outcomes = co_await server.service().propose_card_properties(id, params.url, std::move(proposals),
                                                                     proposer_label(params.proposed_by));
  if (!outcomes) co_return service_failure(std::move(outcomes).error());
  json::Array results;
  for (const service::ProposalOutcome& outcome : *outcomes) {
    results.push_back(json::Object{
        {"key", outcome.key}, {"accepted", outcome.accepted}, {"reason", optional_text(outcome.message)}});
  }
  co_return json::Value(json::Object{{"url", params.url}, {"results", std::move(results)}});
}

}  // namespace quarnel::mcp
