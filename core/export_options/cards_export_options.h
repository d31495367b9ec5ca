// CardsExportOptions: which AI files a product-card export writes (Markdown
// copies, llms.txt, the OpenAI and Merchant Center feeds, JSON-LD), the
// seller data the OpenAI feed needs and how llms.txt and the Markdown copies
// are built. Kept in the crawl file as the card setting "export_options".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.h"
#include "core/result.h"

namespace quarnel::core {

inline constexpr std::string_view kCardSettingExportOptions = "export_options";
inline constexpr std::string_view kCardSettingLastExport = "last_export";

struct CardsExportOptions {
  bool markdown = false;       // pages/*.md
  bool llms = false;           // llms.txt
  bool openai_feed = false;    // feeds/openai.jsonl
  bool merchant_feed = false;  // feeds/merchant.tsv
  bool jsonld = false;         // jsonld/
  std::string seller_name;
  std::vector<std::string> target_countries;  // ISO codes: IT, DE
  std::string store_country;
  bool include_unverified_price = false;
  std::uint64_t llms_section_limit = 0;  // the export treats 0 as 1
  bool links_to_markdown = false;
  std::vector<std::string> content_include;  // CSS selectors; empty: the crawl's own
  std::vector<std::string> content_exclude;

  friend bool operator==(const CardsExportOptions&, const CardsExportOptions&) = default;
};

// The OpenAI feed needs a seller name, target countries and a store country.
bool openai_feed_ready(const CardsExportOptions& options);

std::string write_cards_export_options_json(const CardsExportOptions& options,
                                            json::Form form = json::Form::compact);
Result<CardsExportOptions, json::ReadError> read_cards_export_options(std::string_view text);
Result<CardsExportOptions, json::ReadError> read_cards_export_options_value(const json::Value& value);
// The stored card setting: none when it does not read (the error is dropped).
std::optional<CardsExportOptions> read_stored_cards_export_options(std::string_view text);

}  // namespace quarnel::core

namespace quarnel::core::json {

template <>
struct JsonRecord<CardsExportOptions> {
  static RecordDesc<CardsExportOptions> describe();
};

}  // namespace quarnel::core::json
