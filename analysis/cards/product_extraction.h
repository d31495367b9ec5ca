// The product values a page declares in its JSON-LD: the first Product node
// among the page's blocks, turned into card properties whose evidence is
// the JSON path of each value. Nothing is guessed: a value that is absent,
// blank or has no text form gives no property, and the notes say what was
// chosen when the data is ambiguous (several products, an offer that is only
// an @id, an AggregateOffer).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cards/card.h"
#include "core/json/value.h"
#include "core/records/page_record.h"

namespace quarnel::analysis::cards {

struct ExtractionResult {
  std::vector<core::CardProperty> properties;  // source json_ld, status not_checked
  core::CardKind kind = core::CardKind::page;
  std::vector<std::string> notes;
};

// A string itself (untrimmed), true/false, a number's decimal text (an
// integer without fraction, a float in its shortest round-trip form with
// ".0" kept, so 20.0 stays 20.0); none for null, arrays and objects.
std::optional<std::string> json_text(const core::json::Value* value);
// The text forms of an array's elements, in order, those without one left out.
std::vector<std::string> json_texts(const core::json::Value& array);
// {"value": v, "unitCode": u} gives "v u" (or "v"); anything else its text form.
std::optional<std::string> quantity_text(const core::json::Value* value);
// Strings, arrays of them (nested too) and objects with "url" or "contentUrl".
std::vector<std::string> image_urls(const core::json::Value* value);

// The schema.org term after the last '/', '#' or ':', ASCII lower-cased:
// in_stock, out_of_stock, preorder, backorder, or none.
std::optional<std::string> normalize_availability(const core::json::Value* value);
// refurbished, used, or new for every other text; none without a text form.
std::optional<std::string> normalize_condition(const core::json::Value* value);

// Appends the json_ld property when the value is present and not blank
// (the value trimmed).
void push_json_ld_property(std::vector<core::CardProperty>& properties, const std::string& url,
                           std::string_view key, const std::optional<std::string>& value,
                           std::string evidence);

// Never fails: a malformed block only reduces what is found.
ExtractionResult extract_product_properties(const core::PageRecord& page);

}  // namespace quarnel::analysis::cards
