#include "core/text/word_break.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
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

// Whether one of the rules WB5 to WB13b keeps `left` and `right` together,
// given the base units around them.
bool joins(std::uint32_t left2, std::uint32_t left, std::uint32_t right, std::uint32_t right2) {
  const bool mid_letter_right = right == U_WB_MIDLETTER || mid_num_let_q(right);
  const bool mid_letter_left = left == U_WB_MIDLETTER || mid_num_let_q(left);
  if (ah_letter(left) && ah_letter(right)) return true;                         // WB5
  if (ah_letter(left) && mid_letter_right && ah_letter(right2)) return true;    // WB6
  if (ah_letter(left2) && mid_letter_left && ah_letter(right)) return true;     // WB7
  if (left == U_WB_HEBREW_LETTER && right == U_WB_SINGLE_QUOTE) return true;    // WB7a
  if (left == U_WB_HEBREW_LETTER && right == U_WB_DOUBLE_QUOTE &&
      right2 == U_WB_HEBREW_LETTER) {
    return true;  // WB7b
  }
  if (left2 == U_WB_HEBREW_LETTER && left == U_WB_DOUBLE_QUOTE &&
      right == U_WB_HEBREW_LETTER) {
    return true;  // WB7c
  }
  if ((left == U_WB_NUMERIC || ah_letter(left)) && right == U_WB_NUMERIC) return true;  // WB8, WB9
  if (left == U_WB_NUMERIC && ah_letter(right)) return true;                            // WB10
  if (left2 == U_WB_NUMERIC && (left == U_WB_MIDNUM || mid_num_let_q(left)) &&
      right == U_WB_NUMERIC) {
    return true;  // WB11
  }
  if (left == U_WB_NUMERIC && (right == U_WB_MIDNUM || mid_num_let_q(right)) &&
      right2 == U_WB_NUMERIC) {
    return true;  // WB12
  }
  if (left == U_WB_KATAKANA && right == U_WB_KATAKANA) return true;  // WB13
  if ((ah_letter(left) || left == U_WB_NUMERIC || left == U_WB_KATAKANA ||
       left == U_WB_EXTENDNUMLET) &&
      right == U_WB_EXTENDNUMLET) {
    return true;  // WB13a
  }
  if (left == U_WB_EXTENDNUMLET &&
      (ah_letter(right) || right == U_WB_NUMERIC || right == U_WB_KATAKANA)) {
    return true;  // WB13b
  }
  return false;
}

}  // namespace

namespace {

// Buffers reused from one chunk to the next.
struct Scratch {
  detail::BreakUnits units;
  std::vector<std::uint32_t> base, ri_run, next_base;
  std::vector<std::size_t> cuts;
};

// Appends the boundaries inside `utf8` (not 0, not its end) to sc.cuts,
// as offsets into `utf8`.
void inner_boundaries(std::string_view utf8, Scratch& sc) {
  detail::decode_break_units(utf8, UCHAR_WORD_BREAK, sc.units);
  const detail::BreakUnits& units = sc.units;
  const std::vector<std::uint8_t>& prop = units.prop;
  const std::size_t n = prop.size();
  std::vector<std::size_t>& cuts = sc.cuts;
  if (n == 0) return;

  // base[i]: the unit whose property unit i takes after Extend, Format and
  // ZWJ are folded into what precedes them (not across a hard break).
  std::vector<std::uint32_t>& base = sc.base;
  base.resize(n);
  // ri_run[i]: regional indicators in the run ending at base unit i.
  std::vector<std::uint32_t>& ri_run = sc.ri_run;
  ri_run.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    base[i] = static_cast<std::uint32_t>(
        (i > 0 && ignorable(prop[i]) && !hard(prop[i - 1])) ? base[i - 1] : i);
    if (base[i] == i && prop[i] == U_WB_REGIONAL_INDICATOR) {
      ri_run[i] = 1;
      if (i > 0 && prop[base[i - 1]] == U_WB_REGIONAL_INDICATOR) ri_run[i] += ri_run[base[i - 1]];
    }
  }
  // next_base[i]: the first unit at or after i that is not folded away.
  std::vector<std::uint32_t>& next_base = sc.next_base;
  next_base.assign(n + 1, static_cast<std::uint32_t>(n));
  for (std::size_t i = n; i-- > 0;) {
    next_base[i] = base[i] == i ? static_cast<std::uint32_t>(i) : next_base[i + 1];
  }

  const auto prop_at = [&](std::size_t i) { return i < n ? prop[i] : kNone; };
  // The property of the base unit before base unit `b`.
  const auto before = [&](std::size_t b) { return b > 0 ? prop[base[b - 1]] : kNone; };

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
      if (joins(left2, left, right, right2)) {
        brk = false;
      } else if (left == U_WB_REGIONAL_INDICATOR && right == U_WB_REGIONAL_INDICATOR) {
        brk = ri_run[lb] % 2 == 0;  // WB15, WB16: pairs stay together
      } else {
        brk = true;  // WB999
      }
    }
    if (brk) cuts.push_back(units.offset[i]);
  }
}

// The segments of an ASCII chunk, the common case of page text: ASCII has
// no Extend, Format, ZWJ or regional indicator, so every unit is its own
// base unit and the rules read the neighbouring bytes directly.
void visit_ascii_segments(std::string_view chunk, SegmentVisitor visit, void* context) {
  const std::array<std::uint8_t, 128>& table = detail::ascii_break_props(UCHAR_WORD_BREAK);
  const std::size_t n = chunk.size();
  const auto prop_at = [&](std::size_t i) -> std::uint32_t {
    return i < n ? table[static_cast<unsigned char>(chunk[i])] : kNone;
  };
  std::size_t from = 0;
  std::uint32_t left2 = kNone;
  std::uint32_t left = prop_at(0);
  for (std::size_t i = 1; i < n; ++i) {
    const std::uint32_t right = prop_at(i);
    bool brk;
    if (left == U_WB_ALETTER && right == U_WB_ALETTER) {
      brk = false;  // WB5, by far the most frequent pair, before the rules above it
    } else if (left == U_WB_CR && right == U_WB_LF) {
      brk = false;  // WB3
    } else if (hard(left) || hard(right)) {
      brk = true;  // WB3a, WB3b
    } else if (left == U_WB_WSEGSPACE && right == U_WB_WSEGSPACE) {
      brk = false;  // WB3d
    } else if (left == U_WB_WSEGSPACE || right == U_WB_WSEGSPACE) {
      brk = true;  // none of WB5 to WB13b joins a space to its neighbour: WB999
    } else {
      brk = !joins(left2, left, right, prop_at(i + 1));  // else WB999
    }
    if (brk) {
      visit(context, chunk.substr(from, i - from));
      from = i;
    }
    left2 = left;
    left = right;
  }
  visit(context, chunk.substr(from));
}

// Texts are segmented in chunks of about this many bytes, cut where a
// boundary is certain and no rule looks across: after an ASCII space that
// an ASCII character other than a space follows.
constexpr std::size_t kChunk = 4096;

std::size_t chunk_end(std::string_view utf8, std::size_t start) {
  for (std::size_t i = start + kChunk; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (utf8[i - 1] == ' ' && c < 0x80 && c != ' ') return i;
  }
  return utf8.size();
}

}  // namespace

void visit_word_segments(std::string_view utf8, SegmentVisitor visit, void* context) {
  Scratch sc;
  for (std::size_t start = 0; start < utf8.size();) {
    const std::size_t end = chunk_end(utf8, start);
    const std::string_view chunk = utf8.substr(start, end - start);
    start = end;
    if (detail::is_ascii(chunk)) {
      visit_ascii_segments(chunk, visit, context);
      continue;
    }
    sc.cuts.clear();
    inner_boundaries(chunk, sc);
    std::size_t from = 0;
    for (std::size_t cut : sc.cuts) {
      visit(context, chunk.substr(from, cut - from));
      from = cut;
    }
    visit(context, chunk.substr(from));
  }
}

std::vector<std::size_t> word_boundaries(std::string_view utf8) {
  std::vector<std::size_t> cuts;
  if (utf8.empty()) return cuts;
  cuts.push_back(0);
  for_each_word_segment(utf8, [&](std::string_view segment) {
    cuts.push_back(static_cast<std::size_t>(segment.data() + segment.size() - utf8.data()));
  });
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
