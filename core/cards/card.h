// Product and page cards as the card helpers read them: a card with its
// ordered properties, and the summary row the crawl file's cards table
// keeps for it. The card field catalogue names the 25 keys a card may hold
// and the class a new property of each key gets.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::core {

// Milliseconds since the Unix epoch, UTC: the crawl file keeps card times as
// that number.
using CardTime = std::chrono::sys_time<std::chrono::milliseconds>;

// The crawl file stores the kind as the text "page" or "product".
enum class CardKind : std::uint8_t { page = 0, product = 1 };
enum class PropertyClass : std::uint8_t { fact, inference };
enum class PropertyStatus : std::uint8_t {
  verified = 0,
  not_found = 1,
  not_checked = 2,
  proposed = 3,
  accepted = 4,
  rejected = 5,
  stale = 6,
};
enum class PropertySource : std::uint8_t { json_ld, meta, agent };

struct CardProperty {
  std::string url;
  std::string key;
  std::string value;
  std::string evidence;
  PropertyClass property_class = PropertyClass::fact;
  PropertyStatus status = PropertyStatus::not_checked;
  PropertySource source = PropertySource::json_ld;
  std::optional<std::string> proposed_by;
  std::optional<CardTime> created_at;
  std::optional<CardTime> updated_at;

  friend bool operator==(const CardProperty&, const CardProperty&) = default;
};

struct Card {
  std::string url;
  CardKind kind = CardKind::page;
  std::optional<std::string> title;
  std::optional<std::string> lang;
  std::vector<CardProperty> properties;
  std::vector<std::string> notes;
  std::optional<CardTime> built_at;

  // The first property with exactly this key; only it is judged.
  const CardProperty* property(std::string_view key) const;

  friend bool operator==(const Card&, const Card&) = default;
};

struct CardRow {
  std::string url;
  CardKind kind = CardKind::page;
  std::optional<std::string> title;
  std::uint32_t missing_openai = 0;
  std::uint32_t missing_merchant = 0;
  std::uint32_t not_found = 0;
  std::uint32_t proposals = 0;
  bool ready_openai = false;
  bool ready_merchant = false;
  bool has_html = false;
  std::optional<double> internal_rank;
  std::optional<double> priority;
  std::uint64_t bot_hits = 0;
  std::optional<CardTime> built_at;
  // The card's notes ("price_format:json_ld[0].offers.price"), which the
  // cards table has no column for: the store keeps them beside it.
  std::vector<std::string> notes;

  friend bool operator==(const CardRow&, const CardRow&) = default;
};

// The 25 keys of the card field catalogue, in catalogue order.
const std::vector<std::string_view>& card_field_keys();
// The class a new property of `key` gets; none for a key outside the
// catalogue (matched exactly, so "Price" is not "price").
std::optional<PropertyClass> card_field_class(std::string_view key);

// Verified, not_checked or accepted: what the exports and feeds take,
// whatever the class.
bool has_usable_status(PropertyStatus status);
// A fact whose status is verified, not_checked or accepted.
bool is_usable(const CardProperty& property);
// The card's usable facts in property order.
std::vector<CardProperty> usable_facts(const Card& card);

// A property as the page gives it: the class from the catalogue ("fact"
// for a key outside it), status not_checked, no proposer, no times.
CardProperty new_property(std::string url, std::string key, std::string value, std::string evidence,
                          PropertySource source);

// The sentence shown for a card note ("multiple_products:3" gives "3
// products on this page; the first one is used"); a note of another kind,
// or without ':', is returned unchanged.
std::string note_text(std::string_view note);
// The card key a note is about ("price" for price_format and
// aggregate_offer); empty for a note on the whole card.
std::string_view note_key(std::string_view note);

// The texts the crawl file keeps for the vocabularies.
std::string_view card_kind_text(CardKind kind);
std::string_view property_class_text(PropertyClass c);
std::string_view property_status_text(PropertyStatus status);
std::string_view property_source_text(PropertySource source);
// "JSON-LD" and "meta tag"; empty for an agent.
std::string_view property_source_label(PropertySource source);

}  // namespace quarnel::core
