/*
 * Writes the two product feeds from one selection of cards. feed_ready_cards picks the cards and
 * counts the skipped ones; each builder then turns a picked card into a JSON line or a
 * tab-separated row. Both take the id, price and image address from the same helpers, so a product
 * reads alike in the two feeds. Property values other than the price are read through usable
 * status checks, while the price has its own rule because an unverified one may be let in by
 * option.
 */
#include "export/cards/product_feeds.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "analysis/cards/card_text.h"
#include "core/cards/feed_readiness.h"
#include "core/json/json.h"
#include "core/text/unicode.h"
#include "export/export_helpers.h"

namespace quarnel::exporting::cards {

namespace {

using core::json::Value;

// The value of the first property of `key` when its status is usable and
// the value is not empty.
const std::string* usable_value(const core::Card& card, std::string_view key) {
  const core::CardProperty* p = card.property(key);
  if (!p || !core::has_usable_status(p->status) || p->value.empty()) return nullptr;
  // Points into the card, so it is good only as long as the card's properties are left unchanged.
  return &p->value;
}

std::string usable_or_empty(const core::Card& card, std::string_view key) {
  const std::string* v = usable_value(card, key);
  return v ? *v : std::string();
}

// The text read whole as a 64-bit float ("12", "4.5", "inf"; a leading "+"
// allowed); none otherwise ("4,5").
std::optional<double> read_float(std::string_view text) {
  // std::from_chars accepts no leading "+", so one is taken off first; a second one, as in "++5",
  // still gives none.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+' || text.front() == ' ') return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses a partial read: "4,5" stops at the comma after 4. A number outside the
  // range of a double fails through `ec`.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Works character by character, so "\r\n" becomes two spaces. A tab or break left in a cell would
// shift the columns or split the row.
std::string without_breaks(std::string cell) {
  for (char& c : cell) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return cell;
}

}  // namespace

// The order here is the column order of both the header and the rows. id, link, price and
// image_link are recognised by name in merchant_row_cells, so renaming one of them means changing
// the branch there too; the rest are filled by key alone.
const std::array<MerchantColumn, 17> merchant_columns = {{
    {"id", ""},
    {"title", "title"},
    {"description", "description"},
    {"link", ""},
    {"image_link", "image"},
    {"availability", "availability"},
    {"price", ""},
    {"brand", "brand"},
    {"gtin", "gtin"},
    {"mpn", "mpn"},
    {"condition", "condition"},
    {"product_category", "product_category"},
    {"color", "color"},
    {"size", "size"},
    {"material", "material"},
    {"dimensions", "dimensions"},
    {"weight", "weight"},
}};

// The result points into `sources`, which must outlive it and stay unchanged. Ready cards keep
// their source order.
ReadyCards feed_ready_cards(const CardSources& sources, bool include_unverified_price) {
  ReadyCards ready;
  for (const CardSource& source : sources) {
    const core::Card& card = source.card;
    if (core::card_is_feed_ready(card, include_unverified_price)) {
      ready.cards.push_back(&card);
    } else if (card.kind == core::CardKind::product || card.property("availability") || card.property("brand")) {
      ++ready.skipped;
    }
  }
  return ready;
}

std::string feed_item_id(const core::Card& card) {
  // An unusable or empty code passes the turn to the next key, so a not_found mpn with a usable
  // gtin gives the gtin.
  for (const char* key : {"sku", "mpn", "gtin"}) {
    if (const std::string* v = usable_value(card, key)) return *v;
  }
  // Eight digits and the closing zero. The mask keeps 32 bits, so "%08x" writes exactly eight
  // digits, with leading zeros where needed.
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(fnv1a64(card.url) & 0xFFFFFFFFu));
  return hex;
}

std::pair<std::string, std::string> price_parts(const std::vector<core::CardProperty>& properties,
                                                bool include_unverified_price) {
  std::string value;
  for (const core::CardProperty& p : properties) {
    if (p.key != "price") continue;
    if (p.property_class == core::PropertyClass::fact &&
        (core::has_usable_status(p.status) ||
         (include_unverified_price && p.status == core::PropertyStatus::not_found))) {
      value = p.value;
    }
    // The first price property decides, even when it is refused: a later one is not tried and both
    // parts come back empty.
    break;
  }
  return price_value_parts(value);
}

std::pair<std::string, std::string> price_value_parts(std::string_view value) {
  const auto pieces = analysis::cards::split_words(value);
  // Words after the second are ignored: "19 EUR extra" gives EUR.
  std::string currency = pieces.size() >= 2 ? std::string(pieces[1]) : std::string();
  std::string amount;
  // The whole value is parsed, not just its first word, so the amount of "19,99 EUR" comes out as
  // 19.99. Only when that fails is the first word taken as text, "a,b" giving "a.b".
  if (auto number = analysis::cards::parse_price(value)) {
    amount = std::move(*number);
  } else if (!pieces.empty()) {
    amount = std::string(pieces[0]);
    for (char& c : amount) {
      if (c == ',') c = '.';
    }
  }
  return {std::move(amount), std::move(currency)};
}

namespace {

// The trim covers missing parts: "19" without a currency gives "19" rather than "19 ", and two
// empty parts give an empty text.
std::string joined_price(const std::pair<std::string, std::string>& parts) {
  return std::string(core::text::trim_white_space(parts.first + " " + parts.second));
}

}  // namespace

// Works on bare text, so no status is checked; feed_price is the one that applies the rules of a
// card.
std::string normalised_price(std::string_view value) { return joined_price(price_value_parts(value)); }

std::string feed_price(const core::Card& card, bool include_unverified_price) {
  return joined_price(price_parts(card.properties, include_unverified_price));
}

std::string absolute_image_url(std::string_view page_url, std::string_view value) {
  if (auto url = resolve_url(page_url, value)) return std::move(*url);
  return std::string(value);
}

std::vector<std::string> absolute_image_urls(std::string_view page_url, std::string_view lines) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // With "<", a closing line break adds no further line, and empty text gives an empty list.
  while (start < lines.size()) {
    std::size_t end = lines.find('\n', start);
    if (end == std::string_view::npos) end = lines.size();
    std::string_view line = lines.substr(start, end - start);
    // Lines may end in "\r\n"; a "\r" left on would become part of the address.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) out.push_back(absolute_image_url(page_url, line));
    start = end + 1;
  }
  return out;
}

// The keys come out in the order they are inserted, so moving a statement changes the feed. The
// keys up to store_country are written for each record, with an empty text or list where there is
// no value; the ones after it are left out instead.
FeedBuild openai_feed_jsonl(const CardSources& sources, const core::CardsExportOptions& options) {
  FeedBuild build;
  const ReadyCards ready = feed_ready_cards(sources, options.include_unverified_price);
  build.skipped = ready.skipped;
  for (const core::Card* card : ready.cards) {
    core::json::Object record;
    record.insert_or_assign("item_id", feed_item_id(*card));
    record.insert_or_assign("title", usable_or_empty(*card, "title"));
    record.insert_or_assign("description", usable_or_empty(*card, "description"));
    record.insert_or_assign("url", card->url);
    record.insert_or_assign("brand", usable_or_empty(*card, "brand"));
    record.insert_or_assign("seller_name", options.seller_name);
    const std::string* image = usable_value(*card, "image");
    record.insert_or_assign("image_url", image ? absolute_image_url(card->url, *image) : std::string());
    record.insert_or_assign("availability", usable_or_empty(*card, "availability"));
    record.insert_or_assign("price", feed_price(*card, options.include_unverified_price));
    core::json::Array countries;
    for (const std::string& c : options.target_countries) countries.emplace_back(c);
    record.insert_or_assign("target_countries", std::move(countries));
    record.insert_or_assign("store_country", options.store_country);
    for (const char* key :
         {"gtin", "mpn", "condition", "product_category", "material", "color", "size", "dimensions", "weight"}) {
      if (const std::string* v = usable_value(*card, key)) record.insert_or_assign(key, *v);
    }
    // These two are written as numbers, so "12" becomes 12.0. Text that is not a number, such as
    // "4,5", leaves the key out.
    for (const char* key : {"review_count", "star_rating"}) {
      const std::string* v = usable_value(*card, key);
      if (!v) continue;
      if (auto number = read_float(*v)) {
        // JSON has no infinity or NaN, so a value like "inf" is written as null.
        record.insert_or_assign(key, std::isfinite(*number) ? Value(*number) : Value());
      }
    }
    if (const core::CardProperty* images = card->property("additional_images");
        images && core::has_usable_status(images->status)) {
      core::json::Array urls;
      for (std::string& url : absolute_image_urls(card->url, images->value)) urls.emplace_back(std::move(url));
      // A list with nothing but blank lines leaves the key out instead of writing an empty array.
      if (!urls.empty()) record.insert_or_assign("additional_image_urls", std::move(urls));
    }
    build.content += core::json::serialize(Value(std::move(record)), core::json::Form::compact);
    // One record per line: line breaks inside values are escaped by the JSON writer, so this is
    // the only real one.
    build.content += '\n';
    ++build.rows;
  }
  return build;
}

// The price is handed in because only the caller knows whether unverified prices are allowed.
std::vector<std::string> merchant_row_cells(const std::array<MerchantColumn, 17>& columns, const core::Card& card,
                                            const std::string& price) {
  std::vector<std::string> cells;
  cells.reserve(columns.size());
  for (const MerchantColumn& column : columns) {
    std::string cell;
    if (column.name == "price") {
      cell = price;
    } else if (column.name == "id") {
      cell = feed_item_id(card);
    } else if (column.name == "link") {
      cell = card.url;
    } else if (column.name == "image_link") {
      if (const std::string* image = usable_value(card, column.key)) cell = absolute_image_url(card.url, *image);
    } else {
      cell = usable_or_empty(card, column.key);
    }
    // Applied to the finished cell, so computed cells such as the link and id are covered as well.
    cells.push_back(without_breaks(std::move(cell)));
  }
  return cells;
}

FeedBuild merchant_feed_tsv(const CardSources& sources, bool include_unverified_price) {
  FeedBuild build;
  const ReadyCards ready = feed_ready_cards(sources, include_unverified_price);
  build.skipped = ready.skipped;
  // The header is written even when no card is ready, so empty content is not the sign of an empty
  // feed here; `rows` is, and it leaves the header out.
  for (std::size_t i = 0; i < merchant_columns.size(); ++i) {
    if (i) build.content += '\t';
    build.content += merchant_columns[i].name;
  }
  build.content += '\n';
  for (const core::Card* card : ready.cards) {
    const auto cells = merchant_row_cells(merchant_columns, *card, feed_price(*card, include_unverified_price));
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // The tab goes before each cell but the first, so empty cells at the end still keep their
      // place.
      if (i) build.content += '\t';
      build.content += cells[i];
    }
    build.content += '\n';
    ++build.rows;
  }
  return build;
}

}  // namespace quarnel::exporting::cards
