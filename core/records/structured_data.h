// StructuredData: what a page declares in JSON-LD, microdata and RDFa. A
// JSON-LD block is kept whether or not it reads as JSON; the blocks that do
// not read leave one message each in parse_errors.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.h"

namespace quarnel::core {

struct StructuredData {
  std::vector<std::string> json_ld;          // each block trimmed, in document order
  std::vector<std::string> microdata_types;  // itemtype tokens, each once
  std::vector<std::string> rdfa_types;       // typeof tokens, each once
  std::vector<std::string> types;            // short type names from all three, each once
  std::vector<std::string> parse_errors;     // "JSON-LD block {n}: {message}"

  friend bool operator==(const StructuredData&, const StructuredData&) = default;
};

// The short name of a type: trailing '/' removed, then what follows the last
// '/' or '#', then what follows the last ':' ("https://schema.org/Product",
// "schema:Product" and "Product" all give "Product").
std::string short_type_name(std::string_view type);

}  // namespace quarnel::core

namespace quarnel::core::json {

template <>
struct JsonRecord<StructuredData> {
  static RecordDesc<StructuredData> describe();
};

}  // namespace quarnel::core::json
