// The two product feeds of a card export: feeds/openai.jsonl (one compact
// JSON record per feed-ready product, keys in the feed's order) and
// feeds/merchant.tsv (a Merchant Center feed of 17 tab-separated columns,
// tabs and line breaks in values turned into spaces). Every value comes
// from the card or the export options; cards that are not feed-ready are
// counted as skipped.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/export_options/cards_export_options.h"
#include "export/cards/card_source.h"

namespace quarnel::exporting::cards {

struct FeedBuild {
  std::string content;
  std::uint64_t rows = 0;
  std::uint64_t skipped = 0;
};

struct MerchantColumn {
  std::string_view name;
  std::string_view key;  // the property filling it; empty where computed
};

extern const std::array<MerchantColumn, 17> merchant_columns;

struct ReadyCards {
  std::vector<const core::Card*> cards;
  std::uint64_t skipped = 0;
};

// A card that is not ready counts as skipped when it is a product, or a page
// card with an availability or a brand property.
ReadyCards feed_ready_cards(const CardSources& sources, bool include_unverified_price);

// The first usable, non-empty sku, mpn or gtin; else the low 32 bits of the
// URL's FNV-1a hash as 8 hex digits.
std::string feed_item_id(const core::Card& card);

// The amount (parse_price, else the first word with "," as ".") and the
// currency (the second word) of a usable price fact, or with
// `include_unverified_price` a not_found one.
std::pair<std::string, std::string> price_parts(const std::vector<core::CardProperty>& properties,
                                                bool include_unverified_price);
// The same of a price value ("1.299,00 EUR" gives 1299.00 and EUR).
std::pair<std::string, std::string> price_value_parts(std::string_view value);
// A price value as the feeds write it ("1299.00 EUR"): the one text of a
// card's price wherever a number is wanted.
std::string normalised_price(std::string_view value);
// Amount and currency joined by a space, trimmed.
std::string feed_price(const core::Card& card, bool include_unverified_price);

// An image value as the feeds and files write it: resolved against the page
// it was read on ("/tent.jpg" on https://s.example/p/tent gives
// https://s.example/tent.jpg); a value that resolves to nothing stays as
// written.
std::string absolute_image_url(std::string_view page_url, std::string_view value);
// The non-empty lines of an additional_images value, each made absolute.
std::vector<std::string> absolute_image_urls(std::string_view page_url, std::string_view lines);

FeedBuild openai_feed_jsonl(const CardSources& sources, const core::CardsExportOptions& options);
FeedBuild merchant_feed_tsv(const CardSources& sources, bool include_unverified_price);
std::vector<std::string> merchant_row_cells(const std::array<MerchantColumn, 17>& columns, const core::Card& card,
                                            const std::string& price);

}  // namespace quarnel::exporting::cards
