#include "core/text/sentence_break.h"

#include <unicode/uchar.h>

#include <cstdint>

#include "core/text/break_props.h"
#include "core/text/word_break.h"

namespace quarnel::core::text {
namespace {

bool ignorable(std::uint32_t p) { return p == U_SB_EXTEND || p == U_SB_FORMAT; }
bool para_sep(std::uint32_t p) { return p == U_SB_SEP || p == U_SB_CR || p == U_SB_LF; }
bool sa_term(std::uint32_t p) { return p == U_SB_ATERM || p == U_SB_STERM; }

// How the base units up to one point end, for the rules that look back over
// SATerm Close* Sp*.
enum Tail : std::uint8_t {
  kNoTerm,
  kATermClose,   // ATerm Close*
  kSTermClose,   // STerm Close*
  kATermCloseSp, // ATerm Close* Sp+
  kSTermCloseSp, // STerm Close* Sp+
};

bool any_term(Tail t) { return t != kNoTerm; }
bool a_term(Tail t) { return t == kATermClose || t == kATermCloseSp; }
bool no_space(Tail t) { return t == kATermClose || t == kSTermClose; }

constexpr std::uint32_t kNone = 0xFFFFFFFF;

}  // namespace

std::vector<std::size_t> sentence_boundaries(std::string_view utf8) {
  std::vector<std::size_t> cuts;
  const detail::BreakUnits units = detail::decode_break_units(utf8, UCHAR_SENTENCE_BREAK);
  const std::vector<std::uint8_t>& prop = units.prop;
  const std::size_t n = prop.size();
  if (n == 0) return cuts;

  std::vector<std::uint32_t> base(n);
  std::vector<Tail> tail(n, kNoTerm);  // at base units
  for (std::size_t i = 0; i < n; ++i) {
    base[i] = static_cast<std::uint32_t>((i > 0 && ignorable(prop[i]) && !para_sep(prop[i - 1])) ? base[i - 1] : i);
    if (base[i] != i) continue;
    const std::uint32_t p = prop[i];
    const Tail prev = i > 0 ? tail[base[i - 1]] : kNoTerm;
    if (p == U_SB_ATERM) {
      tail[i] = kATermClose;
    } else if (p == U_SB_STERM) {
      tail[i] = kSTermClose;
    } else if (p == U_SB_CLOSE) {
      tail[i] = no_space(prev) ? prev : kNoTerm;
    } else if (p == U_SB_SP) {
      tail[i] = prev == kATermClose || prev == kATermCloseSp ? kATermCloseSp
                : prev == kSTermClose || prev == kSTermCloseSp ? kSTermCloseSp
                                                              : kNoTerm;
    }
  }
  // first_strong[i]: the property of the first unit at or after i that is
  // OLetter, Upper, Lower, ParaSep or SATerm (kNone when there is none).
  std::vector<std::uint32_t> first_strong(n + 1, kNone);
  for (std::size_t i = n; i-- > 0;) {
    const std::uint32_t p = prop[i];
    const bool strong = p == U_SB_OLETTER || p == U_SB_UPPER || p == U_SB_LOWER ||
                        para_sep(p) || sa_term(p);
    first_strong[i] = strong ? p : first_strong[i + 1];
  }

  cuts.push_back(0);
  for (std::size_t i = 1; i < n; ++i) {
    const std::uint32_t raw_left = prop[i - 1];
    const std::uint32_t right = prop[i];
    bool brk;
    if (raw_left == U_SB_CR && right == U_SB_LF) {
      brk = false;  // SB3
    } else if (para_sep(raw_left)) {
      brk = true;  // SB4
    } else if (ignorable(right)) {
      brk = false;  // SB5
    } else {
      const std::size_t lb = base[i - 1];
      const std::uint32_t left = prop[lb];
      const std::uint32_t left2 = lb > 0 ? prop[base[lb - 1]] : kNone;
      const Tail t = tail[lb];
      if (left == U_SB_ATERM && right == U_SB_NUMERIC) {
        brk = false;  // SB6
      } else if ((left2 == U_SB_UPPER || left2 == U_SB_LOWER) && left == U_SB_ATERM &&
                 right == U_SB_UPPER) {
        brk = false;  // SB7
      } else if (a_term(t) && first_strong[i] == U_SB_LOWER) {
        brk = false;  // SB8
      } else if (any_term(t) && (right == U_SB_SCONTINUE || sa_term(right))) {
        brk = false;  // SB8a
      } else if (no_space(t) && (right == U_SB_CLOSE || right == U_SB_SP || para_sep(right))) {
        brk = false;  // SB9
      } else if (any_term(t) && (right == U_SB_SP || para_sep(right))) {
        brk = false;  // SB10
      } else {
        brk = any_term(t);  // SB11 breaks, SB998 does not
      }
    }
    if (brk) cuts.push_back(units.offset[i]);
  }
  cuts.push_back(utf8.size());
  return cuts;
}

std::size_t count_unicode_sentences(std::string_view utf8) {
  const std::vector<std::size_t> cuts = sentence_boundaries(utf8);
  std::size_t count = 0;
  for (std::size_t i = 1; i < cuts.size(); ++i) {
    if (has_alphanumeric(utf8.substr(cuts[i - 1], cuts[i] - cuts[i - 1]))) ++count;
  }
  return count;
}

}  // namespace quarnel::core::text
