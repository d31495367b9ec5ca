/*
 * Reads and writes CustomExtractor and its kind, from JSON text or from a parsed value. The public
 * functions hand over to the generic JSON calls, which come back to ExtractorKindCodec for the
 * kind and to describe() for the record. Both read overloads of the codec first collect the tagged
 * content and then finish in read_kind, so text and values follow the same rules.
 */
#include "core/config/custom_extractor.h"

#include "core/config/internally_tagged.h"

namespace quarnel::core {
namespace {

constexpr TagDesc kKindTag{"kind", kExtractorKindNames, json::ExtractorKindCodec::expecting};

// The variants carry no data: whatever follows the tag in the array form
// is surplus.
bool read_kind(json::ValueReader& in, const TaggedContent& content, ExtractorKind& out) {
  if (!content.elements.empty()) {
    return in.fail(json::invalid_length(content.elements.size(), "0 elements in sequence"));
  }
  // The tag is the position of the name in kExtractorKindNames and is cast unchecked, so that
  // array must keep the order of the enum: "css_path" is 1, as is ExtractorKind::css_path.
  out = static_cast<ExtractorKind>(content.tag);
  return true;
}

}  // namespace

Result<ExtractorKind, json::ReadError> deserialize_extractor_kind(std::string_view text) {
  return json::read_json<ExtractorKind>(text, json::FloatStyle::config);
}

Result<ExtractorKind, json::ReadError> deserialize_extractor_kind_value(const json::Value& value) {
  return json::read_json_value<ExtractorKind>(value, json::FloatStyle::config);
}

void write_extractor_kind(json::Writer& out, ExtractorKind kind) {
  json::write_json(out, kind);
}

Result<CustomExtractor, json::ReadError> read_custom_extractor(std::string_view text) {
  return json::read_json<CustomExtractor>(text);
}

Result<CustomExtractor, json::ReadError> read_custom_extractor_value(const json::Value& value) {
  return json::read_json_value<CustomExtractor>(value);
}

void write_custom_extractor(json::Writer& out, const CustomExtractor& extractor) {
  json::write_json(out, extractor);
}

}  // namespace quarnel::core

namespace quarnel::core::json {

bool ExtractorKindCodec::read(TextReader& in, ExtractorKind& out) {
  TaggedContent content;
  if (!read_tagged_content(in, kKindTag, content)) return false;
  // Runs only once the whole kind value has been consumed, so a surplus element is reported at the
  // closing bracket and not at the element itself.
  return read_variant_after_text(
      in, [&](ValueReader& values) { return read_kind(values, content, out); });
}

bool ExtractorKindCodec::read(ValueReader& in, const Value& value, ExtractorKind& out) {
  TaggedContent content;
  return read_tagged_content(in, value, kKindTag, content) && read_kind(in, content, out);
}

void ExtractorKindCodec::write(Writer& out, ExtractorKind kind) {
  out.begin_object();
  out.key("kind");
  out.string(extractor_kind_name(kind));
  out.end_object();
}

// The order here is both the order of writing and the meaning of the positions in the array form,
// so moving a field changes how existing arrays are read.
RecordDesc<CustomExtractor> JsonRecord<CustomExtractor>::describe() {
  using T = CustomExtractor;
  return {"CustomExtractor",
          {
              field<&T::name>("name"),
              field<&T::kind>("kind"),
              field<&T::expr>("expr"),
              // May be left out of the positional form too.
              field<&T::attribute>("attribute").defaulted(),
          }};
}

}  // namespace quarnel::core::json
