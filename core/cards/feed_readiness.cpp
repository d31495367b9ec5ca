/*
 * Judges whether a card can go into the shopping feeds and builds its summary row. Five fields
 * need only be usable, while price has a stricter rule of its own in `card_is_feed_ready`.
 * `card_summary` combines the missing-field count, the strict verdict and the build's signals.
 */
#include "core/cards/feed_readiness.h"

#include "core/text/unicode.h"

namespace quarnel::core {
namespace {

// Looks at the first property of the key only; a usable duplicate further on does not help.
bool usable(const Card& card, std::string_view key) {
  const CardProperty* p = card.property(key);
  return p && is_usable(*p);
}

// An amount and a currency: at least two words between Unicode white space.
bool has_two_words(std::string_view value) {
  // "19.99 EUR" passes and "19.99" does not; the words themselves are not checked.
  return text::collapse_white_space(value).find(' ') != std::string::npos;
}

}  // namespace

const std::vector<std::string>& feed_fields() {
  static const std::vector<std::string> fields = {"title", "description", "brand",
                                                  "image", "availability", "price"};
  return fields;
}

std::vector<std::string> missing_feed_fields(const Card& card) {
  std::vector<std::string> missing;
  for (const auto& field : feed_fields()) {
    if (!usable(card, field)) missing.push_back(field);
  }
  return missing;
}

bool card_is_feed_ready(const Card& card, bool include_unverified_price) {
  if (card.kind != CardKind::product) return false;
  const CardProperty* price = card.property("price");
  if (!price || price->property_class != PropertyClass::fact || !has_two_words(price->value)) {
    return false;
  }
  // Strict mode takes only verified, so a product with an accepted price has no missing fields and
  // still is not ready. The option also lets not_found, not_checked and accepted through.
  bool price_status_ok =
      price->status == PropertyStatus::verified ||
      (include_unverified_price && price->status != PropertyStatus::proposed &&
       price->status != PropertyStatus::rejected && price->status != PropertyStatus::stale);
  if (!price_status_ok) return false;
  for (std::string_view key : {"title", "description", "brand", "image", "availability"}) {
    if (!usable(card, key)) return false;
  }
  return true;
}

CardRow card_summary(const Card& card, const CardBuildSignals& context) {
  CardRow row;
  row.url = card.url;
  row.kind = card.kind;
  row.title = card.title;
  row.built_at = card.built_at;
  row.internal_rank = context.internal_rank;
  row.priority = context.priority;
  row.bot_hits = context.bot_hits;
  row.has_html = context.has_html;
  // Pages keep zero missing fields, which does not make them ready: `card_is_feed_ready` refuses
  // any card that is not a product.
  if (card.kind == CardKind::product) {
    auto missing = static_cast<std::uint32_t>(missing_feed_fields(card).size());
    row.missing_openai = missing;
    row.missing_merchant = missing;
  }
  // Counts over all properties, including keys outside the feed fields and repeated keys; each
  // comparison adds 0 or 1.
  for (const auto& p : card.properties) {
    row.not_found += p.status == PropertyStatus::not_found;
    row.proposals += p.status == PropertyStatus::proposed;
  }
  row.ready_openai = card_is_feed_ready(card, false);
  row.ready_merchant = row.ready_openai;
  row.notes = card.notes;
  return row;
}

}  // namespace quarnel::core
