// Cards made property by property for the export tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "analysis/cards/test_pages.h"
#include "export/cards/card_source.h"

namespace quarnel::exporting::cards::testing {

// Only key and value need stating: the defaults make a verified property with JSON-LD evidence.
struct Prop {
  std::string key;
  std::string value;
  core::PropertyStatus status = core::PropertyStatus::verified;
  std::string evidence = "json_ld[0]";
};

inline core::Card make_card(const std::string& url, core::CardKind kind, const std::vector<Prop>& props) {
  core::Card card;
  card.url = url;
  card.kind = kind;
  for (const Prop& p : props) {
    auto property = core::new_property(url, p.key, p.value, p.evidence, core::PropertySource::json_ld);
    property.status = p.status;
    card.properties.push_back(std::move(property));
  }
  // The title property is copied into the card's own field; without one, card.title keeps its
  // default.
  if (const auto* t = card.property("title")) card.title = t->value;
  return card;
}

// A product card ready for both feeds.
inline std::vector<Prop> ready_props() {
  return {{"title", "Trail Shoe"},     {"description", "Light shoe"}, {"image", "https://s.example/1.jpg"},
          {"brand", "ACME"},           {"availability", "in_stock"},  {"price", "19,99 EUR"}};
}

// The card's URL replaces any URL given in `spec`, so card and page agree. It is copied before the
// card is moved from.
inline CardSource source(core::Card card, analysis::cards::testing::PageSpec spec = {}) {
  spec.url = card.url;
  return {std::move(card), analysis::cards::testing::card_page(spec)};
}

}  // namespace quarnel::exporting::cards::testing
