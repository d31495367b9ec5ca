// CustomExtractor: a named rule that pulls values out of every HTML page by
// an XPath expression, a CSS selector or a regular expression, optionally
// taking an attribute's value instead of the element's text. Reading checks
// only the JSON shape; expressions are stored uncompiled.
//
// JSON: {"name":..,"kind":{"kind":"css_path"},"expr":..,"attribute":null};
// the kind is an object tagged by its own "kind" member (or ["css_path"]),
// never a bare string.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json.h"
#include "core/result.h"

namespace quarnel::core {

enum class ExtractorKind : std::uint8_t {
  x_path,    // evaluated over the page's HTML
  css_path,  // applied to the parsed page
  regex,     // searched in the page's HTML text
};

inline constexpr std::array<std::string_view, 3> kExtractorKindNames = {"x_path", "css_path",
                                                                        "regex"};

inline std::string_view extractor_kind_name(ExtractorKind kind) {
  return kExtractorKindNames[static_cast<std::size_t>(kind)];
}

struct CustomExtractor {
  std::string name;  // where the page's values are stored; need not be unique
  ExtractorKind kind = ExtractorKind::x_path;
  std::string expr;
  // XPath and CSS only: take this attribute's value instead of the element's
  // text. An empty text is kept as given and acts as no attribute.
  std::optional<std::string> attribute;

  friend bool operator==(const CustomExtractor&, const CustomExtractor&) = default;
};

Result<ExtractorKind, json::ReadError> deserialize_extractor_kind(std::string_view text);
Result<ExtractorKind, json::ReadError> deserialize_extractor_kind_value(const json::Value& value);
void write_extractor_kind(json::Writer& out, ExtractorKind kind);

Result<CustomExtractor, json::ReadError> read_custom_extractor(std::string_view text);
Result<CustomExtractor, json::ReadError> read_custom_extractor_value(const json::Value& value);
void write_custom_extractor(json::Writer& out, const CustomExtractor& extractor);

}  // namespace quarnel::core

namespace quarnel::core::json {

struct ExtractorKindCodec {
  using value_type = ExtractorKind;
  static constexpr std::string_view expecting = "internally tagged enum ExtractorKind";
  static bool read(TextReader& in, ExtractorKind& out);
  static bool read(ValueReader& in, const Value& value, ExtractorKind& out);
  static void write(Writer& out, ExtractorKind kind);
};

template <>
struct DefaultCodec<ExtractorKind> {
  using type = ExtractorKindCodec;
};

template <>
struct JsonRecord<CustomExtractor> {
  static constexpr FloatStyle float_style = FloatStyle::config;
  static RecordDesc<CustomExtractor> describe();
};

}  // namespace quarnel::core::json
