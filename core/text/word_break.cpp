#include "core/text/word_break.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "core/text/break_props.h"

namespace quarnel::core::text {
namespace {

bool ignorable(std::uint32_t p) {
  return p == U_WB_EXTEND || p == U_WB_FORMAT || p == U_WB_ZWJ;
}
bool hard(std::uint32_t p) { return p == U_WB_CR || p == U_WB_LF || p == U_WB_NEWLINE; }
bool ah_letter(std::uint32_t p) { return p == U_WB_ALETTER || p == U_WB_HEBREW_LETTER; }
bool mid_num_let_q(std::uint32_t p) { return p == U_WB_MIDNUMLET || p == U_WB_SINGLE_QUOTE; }

constexpr std::uint32_t kNone = 0xFFFFFFFF;  // before the start or after the end

}  // namespace

std::vector<std::size_t> word_boundaries(std::string_view utf8) {
  std::vector<std::size_t> cuts;
  const detail::BreakUnits units = detail::decode_break_units(utf8, UCHAR_WORD_BREAK);
  const std::vector<std::uint8_t>& prop = units.prop;
  const std::size_t n = prop.size();
  if (n == 0) return cuts;

  // base[i]: the unit whose property unit i takes after Extend, Format and
  // ZWJ are folded into what precedes them (not across a hard break).
  std::vector<std::uint32_t> base(n);
  // ri_run[i]: regional indicators in the run ending at base unit i.
  std::vector<std::uint32_t> ri_run(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    base[i] = static_cast<std::uint32_t>((i > 0 && ignorable(prop[i]) && !hard(prop[i - 1])) ? base[i - 1] : i);
    if (base[i] == i && prop[i] == U_WB_REGIONAL_INDICATOR) {
      ri_run[i] = 1;
      if (i > 0 && prop[base[i - 1]] == U_WB_REGIONAL_INDICATOR) ri_run[i] += ri_run[base[i - 1]];
    }
  }
  // next_base[i]: the first unit at or after i that is not folded away.
  std::vector<std::uint32_t> next_base(n + 1, static_cast<std::uint32_t>(n));
  for (std::size_t i = n; i-- > 0;) next_base[i] = base[i] == i ? static_cast<std::uint32_t>(i) : next_base[i + 1];

  const auto prop_at = [&](std::size_t i) { return i < n ? prop[i] : kNone; };
  // The property of the base unit before base unit `b`.
  const auto before = [&](std::size_t b) { return b > 0 ? prop[base[b - 1]] : kNone; };

  cuts.push_back(0);
  for (std::size_t i = 1; i < n; ++i) {
    const std::uint32_t raw_left = prop[i - 1];
    const std::uint32_t right = prop[i];
    bool brk;
    if (raw_left == U_WB_CR && right == U_WB_LF) {
      brk = false;  // WB3
    } else if (hard(raw_left) || hard(right)) {
      brk = true;  // WB3a, WB3b
    } else if (raw_left == U_WB_ZWJ && u_hasBinaryProperty(static_cast<UChar32>(detail::code_point_at(utf8, units.offset[i])),
                                                           UCHAR_EXTENDED_PICTOGRAPHIC)) {
      brk = false;  // WB3c
    } else if (raw_left == U_WB_WSEGSPACE && right == U_WB_WSEGSPACE) {
      brk = false;  // WB3d
    } else if (ignorable(right)) {
      brk = false;  // WB4
    } else {
      const std::size_t lb = base[i - 1];
      const std::uint32_t left = prop[lb];
      const std::uint32_t left2 = before(lb);
      const std::uint32_t right2 = prop_at(next_base[i + 1]);
      if (ah_letter(left) && ah_letter(right)) {
        brk = false;  // WB5
      } else if (ah_letter(left) && (right == U_WB_MIDLETTER || mid_num_let_q(right)) &&
                 ah_letter(right2)) {
        brk = false;  // WB6
      } else if (ah_letter(left2) && (left == U_WB_MIDLETTER || mid_num_let_q(left)) &&
                 ah_letter(right)) {
        brk = false;  // WB7
      } else if (left == U_WB_HEBREW_LETTER && right == U_WB_SINGLE_QUOTE) {
        brk = false;  // WB7a
      } else if (left == U_WB_HEBREW_LETTER && right == U_WB_DOUBLE_QUOTE &&
                 right2 == U_WB_HEBREW_LETTER) {
        brk = false;  // WB7b
      } else if (left2 == U_WB_HEBREW_LETTER && left == U_WB_DOUBLE_QUOTE &&
                 right == U_WB_HEBREW_LETTER) {
        brk = false;  // WB7c
      } else if ((left == U_WB_NUMERIC || ah_letter(left)) && right == U_WB_NUMERIC) {
        brk = false;  // WB8, WB9
      } else if (left == U_WB_NUMERIC && ah_letter(right)) {
        brk = false;  // WB10
      } else if (left2 == U_WB_NUMERIC && (left == U_WB_MIDNUM || mid_num_let_q(left)) &&
                 right == U_WB_NUMERIC) {
        brk = false;  // WB11
      } else if (left == U_WB_NUMERIC && (right == U_WB_MIDNUM || mid_num_let_q(right)) &&
                 right2 == U_WB_NUMERIC) {
        brk = false;  // WB12
      } else if (left == U_WB_KATAKANA && right == U_WB_KATAKANA) {
        brk = false;  // WB13
      } else if ((ah_letter(left) || left == U_WB_NUMERIC || left == U_WB_KATAKANA ||
                  left == U_WB_EXTENDNUMLET) &&
                 right == U_WB_EXTENDNUMLET) {
        brk = false;  // WB13a
      } else if (left == U_WB_EXTENDNUMLET &&
                 (ah_letter(right) || right == U_WB_NUMERIC || right == U_WB_KATAKANA)) {
        brk = false;  // WB13b
      } else if (left == U_WB_REGIONAL_INDICATOR && right == U_WB_REGIONAL_INDICATOR) {
        brk = ri_run[lb] % 2 == 0;  // WB15, WB16: pairs stay together
      } else {
        brk = true;  // WB999
      }
    }
    if (brk) cuts.push_back(units.offset[i]);
  }
  cuts.push_back(utf8.size());
  return cuts;
}

bool has_alphanumeric(std::string_view segment) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(segment.data());
  const std::size_t size = segment.size();
  for (std::size_t i = 0; i < size;) {
    if (bytes[i] < 0x80) {
      const unsigned char b = bytes[i++];
      if ((b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z')) return true;
      continue;
    }
    UChar32 c;
    U8_NEXT(bytes, i, size, c);
    if (c < 0) continue;
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0) {
      return true;
    }
  }
  return false;
}

std::vector<std::string_view> unicode_words(std::string_view utf8) {
  std::vector<std::string_view> words;
  for_each_unicode_word(utf8, [&](std::string_view w) { words.push_back(w); });
  return words;
}

std::size_t count_unicode_words(std::string_view utf8) {
  std::size_t count = 0;
  for_each_unicode_word(utf8, [&](std::string_view) { ++count; });
  return count;
}

}  // namespace quarnel::core::text
