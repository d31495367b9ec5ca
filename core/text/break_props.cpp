/*
 * Turns UTF-8 text into one ICU break property and one start offset per code point. ASCII bytes
 * take theirs from tables filled once from ICU, and other characters are decoded and looked up one
 * by one, so "aé" gives two units, at offsets 0 and 1.
 */
#include "core/text/break_props.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cstring>

namespace quarnel::core::text::detail {
namespace {

// ASCII dominates page text: its properties come from a table.
struct AsciiTable {
  explicit AsciiTable(UProperty property) {
    for (UChar32 c = 0; c < 128; ++c) {
      values[static_cast<std::size_t>(c)] =
          static_cast<std::uint8_t>(u_getIntPropertyValue(c, property));
    }
  }
  std::array<std::uint8_t, 128> values{};
};

// Both tables are built on the first call. A property other than the word one gets the sentence
// table, so callers must pass one of the two.
const AsciiTable& ascii_table(UProperty property) {
  static const AsciiTable word(UCHAR_WORD_BREAK);
  static const AsciiTable sentence(UCHAR_SENTENCE_BREAK);
  return property == UCHAR_WORD_BREAK ? word : sentence;
}

}  // namespace

const std::array<std::uint8_t, 128>& ascii_break_props(int property) {
  return ascii_table(static_cast<UProperty>(property)).values;
}

bool is_ascii(std::string_view text) {
  // Eight bytes at a time, then the rest.
  std::uint64_t any = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    any |= word;
  }
  for (; i < text.size(); ++i) any |= static_cast<unsigned char>(text[i]);
  // A non-ASCII byte has its top bit set, and OR-ing keeps that bit; the tail bytes land in the
  // lowest byte, which the mask also covers. Empty text counts as ASCII.
  return (any & 0x8080808080808080ULL) == 0;
}

BreakUnits decode_break_units(std::string_view utf8, int property) {
  BreakUnits units;
  decode_break_units(utf8, property, units);
  return units;
}

void decode_break_units(std::string_view utf8, int property, BreakUnits& units) {
  const auto prop_id = static_cast<UProperty>(property);
  const AsciiTable& ascii = ascii_table(prop_id);
  units.prop.clear();
  units.offset.clear();
  units.prop.reserve(utf8.size());
  units.offset.reserve(utf8.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const std::size_t size = utf8.size();
  for (std::size_t i = 0; i < size;) {
    units.offset.push_back(i);
    if (bytes[i] < 0x80) {
      units.prop.push_back(ascii.values[bytes[i]]);
      ++i;
      continue;
    }
    UChar32 c;
    // Moves i past at least one byte and yields a negative value for ill-formed input.
    U8_NEXT(bytes, i, size, c);
    if (c < 0) c = 0xFFFD;
    units.prop.push_back(static_cast<std::uint8_t>(u_getIntPropertyValue(c, prop_id)));
  }
}

// `offset` must lie before the end, since U8_NEXT reads that byte without checking.
char32_t code_point_at(std::string_view utf8, std::size_t offset) {
  UChar32 c;
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(utf8.data()), offset, utf8.size(), c);
  return c < 0 ? 0xFFFD : static_cast<char32_t>(c);
}

}  // namespace quarnel::core::text::detail
