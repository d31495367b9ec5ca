/*
 * Reduces a type written as a URL, a prefixed name or a bare word to its last part, and lists the
 * fields of StructuredData under their JSON keys.
 */
#include "core/records/structured_data.h"

namespace quarnel::core {

std::string short_type_name(std::string_view type) {
  auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!type.empty() && space(type.front())) type.remove_prefix(1);
  while (!type.empty() && space(type.back())) type.remove_suffix(1);
  while (!type.empty() && type.back() == '/') type.remove_suffix(1);
  // Only trailing '/' has been removed by now, so a type that ends in '#' or ':' comes out empty,
  // as does one made only of spaces or slashes.
  const std::size_t sep = type.find_last_of("/#");
  if (sep != std::string_view::npos) type.remove_prefix(sep + 1);
  const std::size_t colon = type.rfind(':');
  if (colon != std::string_view::npos) type.remove_prefix(colon + 1);
  return std::string(type);
}

}  // namespace quarnel::core

namespace quarnel::core::json {

RecordDesc<StructuredData> JsonRecord<StructuredData>::describe() {
  using T = StructuredData;
  return {"StructuredData",
          {
              field<&T::json_ld>("json_ld"),
              field<&T::microdata_types>("microdata_types"),
              field<&T::rdfa_types>("rdfa_types"),
              field<&T::types>("types"),
              field<&T::parse_errors>("parse_errors"),
          }};
}

}  // namespace quarnel::core::json
