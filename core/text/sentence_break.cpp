#include "core/text/sentence_break.h"

#include <unicode/uchar.h>

#include <array>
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

bool strong(std::uint32_t p) {
  return p == U_SB_OLETTER || p == U_SB_UPPER || p == U_SB_LOWER || para_sep(p) || sa_term(p);
}

// How the tail moves on over one more base unit of property `p`.
Tail tail_after(Tail prev, std::uint32_t p) {
  if (p == U_SB_ATERM) return kATermClose;
  if (p == U_SB_STERM) return kSTermClose;
  if (p == U_SB_CLOSE) return no_space(prev) ? prev : kNoTerm;
  if (p == U_SB_SP) {
    return prev == kATermClose || prev == kATermCloseSp ? kATermCloseSp
           : prev == kSTermClose || prev == kSTermCloseSp ? kSTermCloseSp
                                                         : kNoTerm;
  }
  return kNoTerm;
}

// Calls cut(offset) for each boundary of `utf8` strictly inside it, in
// order, with the buffers of `sc`.
template <typename Cut>
void decoded_sentence_boundaries(std::string_view utf8, SentenceScratch& sc, Cut&& cut) {
  detail::decode_break_units(utf8, UCHAR_SENTENCE_BREAK, sc.units);
  const std::vector<std::uint8_t>& prop = sc.units.prop;
  const std::size_t n = prop.size();
  if (n == 0) return;

  std::vector<std::uint32_t>& base = sc.base;
  base.resize(n);
  std::vector<std::uint8_t>& tail = sc.tail;  // Tail at base units
  tail.assign(n, kNoTerm);
  for (std::size_t i = 0; i < n; ++i) {
    base[i] = static_cast<std::uint32_t>((i > 0 && ignorable(prop[i]) && !para_sep(prop[i - 1])) ? base[i - 1] : i);
    if (base[i] != i) continue;
    const std::uint32_t p = prop[i];
    const Tail prev = i > 0 ? static_cast<Tail>(tail[base[i - 1]]) : kNoTerm;
    tail[i] = tail_after(prev, p);
  }
  // first_strong[i]: the property of the first unit at or after i that is
  // OLetter, Upper, Lower, ParaSep or SATerm (kNone when there is none).
  std::vector<std::uint32_t>& first_strong = sc.first_strong;
  first_strong.resize(n + 1);
  first_strong[n] = kNone;
  for (std::size_t i = n; i-- > 0;) {
    first_strong[i] = strong(prop[i]) ? prop[i] : first_strong[i + 1];
  }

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
      const Tail t = static_cast<Tail>(tail[lb]);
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
    if (brk) cut(sc.units.offset[i]);
  }
}

// The same rules over ASCII, the common case of page text, in one pass:
// ASCII has no Extend, Format or Sep, so every byte is its own base unit;
// the first strong unit ahead is searched only when SB8 asks for it.
template <typename Cut>
void ascii_sentence_boundaries(std::string_view text, Cut&& cut) {
  const std::array<std::uint8_t, 128>& table = detail::ascii_break_props(UCHAR_SENTENCE_BREAK);
  const std::size_t n = text.size();
  if (n == 0) return;
  const auto prop_at = [&](std::size_t i) -> std::uint32_t {
    return table[static_cast<unsigned char>(text[i])];
  };
  // The first strong unit at or after the last position asked for (n when
  // none): still the answer for a later position up to it.
  std::size_t strong_at = 0;
  bool searched = false;
  const auto first_strong = [&](std::size_t i) -> std::uint32_t {
    if (!searched || strong_at < i) {
      strong_at = i;
      while (strong_at < n && !strong(prop_at(strong_at))) ++strong_at;
      searched = true;
    }
    return strong_at < n ? prop_at(strong_at) : kNone;
  };
  std::uint32_t left2 = kNone;
  std::uint32_t left = prop_at(0);
  Tail t = tail_after(kNoTerm, left);  // at the unit left of i
  for (std::size_t i = 1; i < n; ++i) {
    const std::uint32_t right = prop_at(i);
    bool brk;
    if (left == U_SB_CR && right == U_SB_LF) {
      brk = false;  // SB3
    } else if (para_sep(left)) {
      brk = true;  // SB4
    } else if (!any_term(t)) {
      brk = false;  // SB6 to SB11 all need a term on the left; SB998
    } else if (left == U_SB_ATERM && right == U_SB_NUMERIC) {
      brk = false;  // SB6
    } else if ((left2 == U_SB_UPPER || left2 == U_SB_LOWER) && left == U_SB_ATERM &&
               right == U_SB_UPPER) {
      brk = false;  // SB7
    } else if (a_term(t) && first_strong(i) == U_SB_LOWER) {
      brk = false;  // SB8
    } else if (right == U_SB_SCONTINUE || sa_term(right)) {
      brk = false;  // SB8a
    } else if (no_space(t) && (right == U_SB_CLOSE || right == U_SB_SP || para_sep(right))) {
      brk = false;  // SB9
    } else if (right == U_SB_SP || para_sep(right)) {
      brk = false;  // SB10
    } else {
      brk = true;  // SB11
    }
    if (brk) cut(i);
    left2 = left;
    left = right;
    t = tail_after(t, right);
  }
}

template <typename Cut>
void inner_sentence_boundaries(std::string_view utf8, SentenceScratch& sc, Cut&& cut) {
  if (detail::is_ascii(utf8)) {
    ascii_sentence_boundaries(utf8, cut);
  } else {
    decoded_sentence_boundaries(utf8, sc, cut);
  }
}

}  // namespace

std::vector<std::size_t> sentence_boundaries(std::string_view utf8) {
  std::vector<std::size_t> cuts;
  if (utf8.empty()) return cuts;
  SentenceScratch sc;
  cuts.push_back(0);
  inner_sentence_boundaries(utf8, sc, [&cuts](std::size_t at) { cuts.push_back(at); });
  cuts.push_back(utf8.size());
  return cuts;
}

std::size_t SentenceCounter::count(std::string_view utf8) {
  std::size_t count = 0;
  std::size_t from = 0;
  inner_sentence_boundaries(utf8, scratch_, [&](std::size_t at) {
    if (has_alphanumeric(utf8.substr(from, at - from))) ++count;
    from = at;
  });
  if (from < utf8.size() && has_alphanumeric(utf8.substr(from))) ++count;
  return count;
}

std::size_t count_unicode_sentences(std::string_view utf8) { return SentenceCounter().count(utf8); }

}  // namespace quarnel::core::text
