#include "core/cards/card.h"

#include <algorithm>

namespace quarnel::core {

const CardProperty* Card::property(std::string_view key) const {
  for (const auto& p : properties) {
    if (p.key == key) return &p;
  }
  return nullptr;
}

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
  if (std::find(keys.begin(), keys.end(), key) == keys.end()) return std::nullopt;
  if (key == "suited_for" || key == "not_suited_for" || key == "use_cases") {
    return PropertyClass::inference;
  }
  return PropertyClass::fact;
}

bool is_usable(const CardProperty& property) {
  return property.property_class == PropertyClass::fact &&
         (property.status == PropertyStatus::verified ||
          property.status == PropertyStatus::not_checked ||
          property.status == PropertyStatus::accepted);
}

std::vector<CardProperty> usable_properties(const std::vector<CardProperty>& properties) {
  std::vector<CardProperty> out;
  for (const auto& p : properties) {
    if (is_usable(p)) out.push_back(p);
  }
  return out;
}

}  // namespace quarnel::core
