#include "core/text/break_props.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace quarnel::core::text::detail {

std::vector<BreakUnit> decode_break_units(std::string_view utf8, int property) {
  std::vector<BreakUnit> units;
  units.reserve(utf8.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const std::size_t size = utf8.size();
  for (std::size_t i = 0; i < size;) {
    const std::size_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, size, c);
    if (c < 0) c = 0xFFFD;
    const auto prop = static_cast<std::uint32_t>(
        u_getIntPropertyValue(c, static_cast<UProperty>(property)));
    units.push_back({prop, start, static_cast<char32_t>(c)});
  }
  return units;
}

}  // namespace quarnel::core::text::detail
