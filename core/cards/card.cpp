/*
 * Holds the rules for card properties and the texts shown or stored for them. The field catalogue
 * decides whether a new property is a fact or an inference; class and status together then decide
 * whether it is usable. Notes are strings of a kind, a colon and a detail, which `note_text` turns
 * into a sentence and `note_key` ties to a card key.
 */
#include "core/cards/card.h"

#include <algorithm>

namespace quarnel::core {

// The pointer leads into `properties`, so adding or removing properties can invalidate it.
const CardProperty* Card::property(std::string_view key) const {
  for (const auto& p : properties) {
    if (p.key == key) return &p;
  }
  return nullptr;
}

// The views refer to string literals and the vector is built once, on the first call, so both stay
// valid for later callers.
const std::vector<std::string_view>& card_field_keys() {
  static const std::vector<std::string_view> keys = {
      "title",          "description",   "image",           "additional_images", "brand",
      "gtin",           "mpn",           "sku",             "price",             "availability",
      "condition",      "material",      "color",           "size",              "weight",
      "dimensions",     "product_category", "star_rating",  "review_count",      "compatible_with",
      "requirements",   "included_items", "suited_for",     "not_suited_for",    "use_cases",
  };
  return keys;
}

std::optional<PropertyClass> card_field_class(std::string_view key) {
  const auto& keys = card_field_keys();
  // An unknown key gives no class here, and each caller chooses what that means; `new_property`
  // falls back to fact.
  if (std::find(keys.begin(), keys.end(), key) == keys.end()) return std::nullopt;
  if (key == "suited_for" || key == "not_suited_for" || key == "use_cases") {
    return PropertyClass::inference;
  }
  return PropertyClass::fact;
}

bool has_usable_status(PropertyStatus status) {
  return status == PropertyStatus::verified || status == PropertyStatus::not_checked ||
         status == PropertyStatus::accepted;
}

// An inference is not usable even when it is verified or accepted; callers that accept both
// classes use `has_usable_status`.
bool is_usable(const CardProperty& property) {
  return property.property_class == PropertyClass::fact && has_usable_status(property.status);
}

std::vector<CardProperty> usable_facts(const Card& card) {
  std::vector<CardProperty> out;
  for (const auto& p : card.properties) {
    if (is_usable(p)) out.push_back(p);
  }
  return out;
}

CardProperty new_property(std::string url, std::string key, std::string value, std::string evidence,
                          PropertySource source) {
  CardProperty p;
  // Must come before `key` is moved from below, or the lookup would see a moved-from string.
  p.property_class = card_field_class(key).value_or(PropertyClass::fact);
  p.url = std::move(url);
  p.key = std::move(key);
  p.value = std::move(value);
  p.evidence = std::move(evidence);
  p.status = PropertyStatus::not_checked;
  p.source = source;
  return p;
}

std::string note_text(std::string_view note) {
  // Only the first colon splits: "multiple_products:a:b" has the kind "multiple_products" and the
  // detail "a:b".
  const auto colon = note.find(':');
  if (colon == std::string_view::npos) return std::string(note);
  const std::string_view kind = note.substr(0, colon);
  const std::string detail(note.substr(colon + 1));
  if (kind == "multiple_products") return detail + " products on this page; the first one is used";
  if (kind == "unresolved_id") return detail + " is an unresolved @id reference; its values are not guessed";
  if (kind == "aggregate_offer") return detail + " is an AggregateOffer: the lowest price is used";
  if (kind == "page_cut") return "the page was read only in part (" + detail + "): what lies past the cut is not on this card";
  if (kind == "price_format") {
    return detail + " is not a schema.org number (digits and a point before the decimals, no thousands separators)";
  }
  return std::string(note);
}

std::string_view note_key(std::string_view note) {
  // Without a colon, find gives npos and substr keeps the whole note, so a bare "price_format"
  // still maps to "price" although `note_text` returns it unchanged.
  const std::string_view kind = note.substr(0, note.find(':'));
  if (kind == "price_format" || kind == "aggregate_offer") return "price";
  return {};
}

std::string_view card_kind_text(CardKind kind) { return kind == CardKind::product ? "product" : "page"; }

std::string_view property_class_text(PropertyClass c) {
  return c == PropertyClass::inference ? "inference" : "fact";
}

std::string_view property_status_text(PropertyStatus status) {
  // Indexed by the enum's number, so the order must follow PropertyStatus: stale is 6 and picks
  // the seventh text. A new status needs its text here, as the index is not checked.
  static constexpr std::string_view kTexts[] = {"verified", "not_found", "not_checked", "proposed",
                                                "accepted", "rejected",  "stale"};
  return kTexts[static_cast<int>(status)];
}

std::string_view property_source_text(PropertySource source) {
  // In the order of PropertySource, which gives json_ld 0, meta 1 and agent 2.
  static constexpr std::string_view kTexts[] = {"json_ld", "meta", "agent"};
  return kTexts[static_cast<int>(source)];
}

std::string_view property_source_label(PropertySource source) {
  switch (source) {
    case PropertySource::json_ld: return "JSON-LD";
    case PropertySource::meta: return "meta tag";
    case PropertySource::agent: break;
  }
  return "";
}

}  // namespace quarnel::core
