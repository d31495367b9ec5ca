/*
 * Turns the product-card export options into JSON and back, and tells whether the seller data for
 * the OpenAI feed is filled in. The JSON calls all rest on the field list in describe(), so a
 * change there affects writing and both ways of reading at once.
 */
#include "core/export_options/cards_export_options.h"

namespace quarnel::core {

// The openai_feed flag plays no part: the answer is about the seller data alone, and one entry is
// enough for the country list.
bool openai_feed_ready(const CardsExportOptions& options) {
  return !options.seller_name.empty() && !options.target_countries.empty() &&
         !options.store_country.empty();
}

std::string write_cards_export_options_json(const CardsExportOptions& options, json::Form form) {
  return json::write_json(options, form);
}

Result<CardsExportOptions, json::ReadError> read_cards_export_options(std::string_view text) {
  return json::read_json<CardsExportOptions>(text);
}

Result<CardsExportOptions, json::ReadError> read_cards_export_options_value(const json::Value& value) {
  return json::read_json_value<CardsExportOptions>(value);
}

std::optional<CardsExportOptions> read_stored_cards_export_options(std::string_view text) {
  auto read = read_cards_export_options(text);
  if (!read) return std::nullopt;
  return std::move(*read);
}

}  // namespace quarnel::core

namespace quarnel::core::json {

RecordDesc<CardsExportOptions> JsonRecord<CardsExportOptions>::describe() {
  using T = CardsExportOptions;
  // The order matters: it is the order of the written keys and the position in the array form,
  // where the two lists at the end can be left off. In an object, fields not marked defaulted must
  // be present.
  return {"CardsExportOptions",
          {
              field<&T::markdown>("markdown"),
              field<&T::llms>("llms"),
              field<&T::openai_feed>("openai_feed"),
              field<&T::merchant_feed>("merchant_feed"),
              field<&T::jsonld>("jsonld"),
              field<&T::seller_name>("seller_name"),
              field<&T::target_countries>("target_countries").defaulted(),
              field<&T::store_country>("store_country"),
              field<&T::include_unverified_price>("include_unverified_price"),
              field<&T::llms_section_limit, UsizeCodec>("llms_section_limit"),
              field<&T::links_to_markdown>("links_to_markdown"),
              field<&T::content_include>("content_include").defaulted(),
              field<&T::content_exclude>("content_exclude").defaulted(),
          }};
}

}  // namespace quarnel::core::json
