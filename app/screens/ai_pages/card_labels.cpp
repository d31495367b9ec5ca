/*
 * Turns a card's stored keys, values, enum states and notes into text for the current locale. Each
 * function looks its input up in a constant table or a switch, and a hit gives a translation key
 * that translate() resolves. Nothing is cached here, so a label fetched before a locale change
 * keeps the old language until it is asked for again.
 */
#include "app/screens/ai_pages/card_labels.h"

#include <array>
#include <utility>

#include "app/i18n/translate.h"

namespace quarnel::app::ai_pages {
namespace {

// A key listed here needs a text under "ai_pages.key." plus the key. The array size must equal the
// number of entries: a larger size would leave empty views at the end, and an empty key would then
// count as known.
constexpr std::array<std::string_view, 25> kLabelledKeys = {
    "title",      "description",    "image",           "additional_images", "brand",          "gtin",
    "mpn",        "sku",            "price",           "availability",      "condition",      "material",
    "color",      "size",           "weight",          "dimensions",        "product_category", "star_rating",
    "review_count", "compatible_with", "requirements", "included_items",    "suited_for",     "not_suited_for",
    "use_cases",
};

struct ValueLabel {
  std::string_view key;
  std::string_view value;
  std::string_view label;
};
constexpr std::array<ValueLabel, 7> kValueLabels = {{
    {"availability", "in_stock", "ai_pages.value.in_stock"},
    {"availability", "out_of_stock", "ai_pages.value.out_of_stock"},
    {"availability", "preorder", "ai_pages.value.preorder"},
    {"availability", "backorder", "ai_pages.value.backorder"},
    {"condition", "new", "ai_pages.value.new"},
    {"condition", "used", "ai_pages.value.used"},
    {"condition", "refurbished", "ai_pages.value.refurbished"},
}};

// The argument field is the placeholder name under which the part after the colon is handed to the
// translated sentence, so the table and the translations must use the same name.
struct NoteLabel {
  std::string_view kind;
  std::string_view label;
  std::string_view argument;
};
constexpr std::array<NoteLabel, 5> kNoteLabels = {{
    {"aggregate_offer", "ai_pages.note.aggregate_offer", "path"},
    {"page_cut", "ai_pages.note.page_cut", "reason"},
    {"price_format", "ai_pages.note.price_format", "path"},
    {"unresolved_id", "ai_pages.note.unresolved_id", "path"},
    {"multiple_products", "ai_pages.note.multiple_products", "n"},
}};

std::string text_of(std::string_view key) { return translate(key).str(); }

}  // namespace

std::string property_key_label(std::string_view key) {
  for (const std::string_view known : kLabelledKeys) {
    if (known == key) return text_of("ai_pages.key." + std::string(key));
  }
  return std::string(key);
}

std::string property_value_label(std::string_view key, std::string_view value) {
  for (const ValueLabel& entry : kValueLabels) {
    if (entry.key == key && entry.value == value) return text_of(entry.label);
  }
  return std::string(value);
}

std::string property_status_label(core::PropertyStatus status) {
  using S = core::PropertyStatus;
  // There is no default, so a compiler can warn when the enum gains a value; a value that matches
  // no case leaves the switch and yields an empty string.
  switch (status) {
    case S::verified: return text_of("ai_pages.prop.status.verified");
    case S::not_found: return text_of("ai_pages.prop.status.not_found");
    case S::not_checked: return text_of("ai_pages.prop.status.not_checked");
    case S::proposed: return text_of("ai_pages.prop.status.proposed");
    case S::accepted: return text_of("ai_pages.prop.status.accepted");
    case S::rejected: return text_of("ai_pages.prop.status.rejected");
    case S::stale: return text_of("ai_pages.prop.status.stale");
  }
  return {};
}

std::string property_source_label(core::PropertySource source) {
  switch (source) {
    case core::PropertySource::json_ld: return text_of("ai_pages.prop.source.json_ld");
    case core::PropertySource::meta: return text_of("ai_pages.prop.source.meta");
    case core::PropertySource::agent: return text_of("ai_pages.prop.source.agent");
  }
  return {};
}

std::string card_note_label(std::string_view note) {
  const std::size_t colon = note.find(':');
  if (colon == std::string_view::npos) return std::string(note);
  const std::string_view kind = note.substr(0, colon);
  // A note may end in its colon: for "aggregate_offer:" the colon is at 15, and substr(16) on 16
  // characters gives an empty argument instead of throwing.
  const std::string argument(note.substr(colon + 1));
  for (const NoteLabel& entry : kNoteLabels) {
    if (entry.kind != kind) continue;
    const TextArg args[] = {arg(entry.argument, argument)};
    return translate(entry.label, std::nullopt, args).str();
  }
  return std::string(note);
}

}  // namespace quarnel::app::ai_pages
