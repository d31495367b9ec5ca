/*
 * Reduces text to comparable forms and looks for prices, quotes and stock phrases in it. A price
 * goes through two steps: parse_price cuts it down to plain digits with a '.', then price_in_text
 * spells that number in several notations and searches the raw page text for each. Quotes are
 * compared after both sides pass through normalize_text, while stated_availability relies on its
 * caller to have normalised the text already. Nothing is shared between calls. The pieces from
 * split_words are views into its argument, which must outlive them.
 */
#include "analysis/cards/card_text.h"

#include <algorithm>

#include "core/encoding/utf8.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"

namespace quarnel::analysis::cards {

using core::text::is_ascii_digit;

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> pieces;
  // npos means that no piece is open. In "a  b" the second blank finds it npos and pushes nothing,
  // so no piece is ever empty.
  std::size_t start = std::string_view::npos;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // next_code_point moves pos past the character, so the offset where it began is kept first; a
    // piece ends there, before the white space.
    const std::size_t at = pos;
    const char32_t c = core::next_code_point(text, &pos);
    if (core::text::is_white_space(c)) {
      if (start != std::string_view::npos) pieces.push_back(text.substr(start, at - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = at;
    }
  }
  if (start != std::string_view::npos) pieces.push_back(text.substr(start));
  return pieces;
}

namespace {

bool digit_at(std::string_view text, std::size_t i) { return i < text.size() && is_ascii_digit(text[i]); }
bool separator_at(std::string_view text, std::size_t i) {
  return i < text.size() && (text[i] == '.' || text[i] == ',');
}

struct Candidate {
  std::string text;
  // Set for spellings without decimals. found_alone then refuses a match followed by a separator
  // and a digit: 19 is not found in "19,50" but is found in "19.".
  bool integer_only = false;
};

// One occurrence of the candidate stands alone: no digit touches it, no
// "5." or "5," before it, and an integer is not the start of "19,99".
bool found_alone(std::string_view page, const Candidate& c) {
  if (c.text.empty()) return false;
  // A refused occurrence does not end the search. In "119.99 now 19.99" the match at 1 follows a
  // digit, and the one at 11 is accepted.
  for (std::size_t at = page.find(c.text); at != std::string_view::npos; at = page.find(c.text, at + c.text.size())) {
    const std::size_t end = at + c.text.size();
    if (at > 0 && is_ascii_digit(page[at - 1])) continue;
    if (digit_at(page, end)) continue;
    // Two bytes before the match are needed here. In "v2.19" the '.' follows a 2, so 19 is the
    // tail of another number; in "EUR,19" no digit stands before the separator and the match
    // passes.
    if (at >= 2 && is_ascii_digit(page[at - 2]) && separator_at(page, at - 1)) continue;
    if (c.integer_only && separator_at(page, end) && digit_at(page, end + 1)) continue;
    return true;
  }
  return false;
}

}  // namespace

std::string fold_typography(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const char32_t c = core::next_code_point(text, &pos);
    switch (c) {
      case 0x00A0:
      case 0x2009:
      case 0x202F: out += ' '; break;
      case 0x00AB:
      case 0x00BB:
      case 0x201C:
      case 0x201D:
      case 0x201F:
      case 0x2033: out += '"'; break;
      case 0x2018:
      case 0x2019:
      case 0x201B:
      case 0x2032: out += '\''; break;
      // The character's own bytes are copied rather than c encoded again, so malformed input keeps
      // its bytes whatever the decoder makes of them.
      default: out.append(text.substr(at, pos - at));
    }
  }
  return out;
}

std::string normalize_text(std::string_view text) {
  // One pass folds the typography and collapses white space, lower-casing
  // ASCII on the way; only a text with other letters is then lower-cased in
  // full (the same result: ASCII letters lower-case to themselves).
  std::string out;
  out.reserve(text.size());
  // A blank is only owed until a visible character follows, which drops trailing white space;
  // asking for a non-empty out drops the leading run. "  a  b " gives "a b".
  bool pending_space = false;
  bool beyond_ascii = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const unsigned char byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      ++pos;
      // The range from '\t' to '\r' takes in line feed, vertical tab and form feed. Other control
      // characters, such as 0x1c, are kept as text.
      if (byte == ' ' || (byte >= '\t' && byte <= '\r')) {
        pending_space = !out.empty();
        continue;
      }
      if (pending_space) out += ' ';
      pending_space = false;
      out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
      continue;
    }
    const std::size_t at = pos;
    const char32_t c = core::next_code_point(text, &pos);
    char folded = 0;
    switch (c) {
      case 0x00A0:
      case 0x2009:
      case 0x202F: folded = ' '; break;
      case 0x00AB:
      case 0x00BB:
      case 0x201C:
      case 0x201D:
      case 0x201F:
      case 0x2033: folded = '"'; break;
      case 0x2018:
      case 0x2019:
      case 0x201B:
      case 0x2032: folded = '\''; break;
      default: break;
    }
    // Folded blanks and whatever else is_white_space accepts join the same run as ASCII blanks, so
    // a mix of them still gives one ' '.
    if (folded == ' ' || (!folded && core::text::is_white_space(c))) {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out += ' ';
    pending_space = false;
    if (folded) {
      out += folded;
    } else {
      out.append(text.substr(at, pos - at));
      // Folded quotes are ASCII by now and do not set this, so a text whose only other characters
      // were curly quotes skips the full lower-casing.
      beyond_ascii = true;
    }
  }
  return beyond_ascii ? core::text::to_lower(out) : out;
}

bool quote_in_text(std::string_view text, std::string_view quote) {
  const std::string q = normalize_text(quote);
  // An empty quote must be refused first, since find would report it at 0 in every text. The match
  // is a plain substring and may end inside a word.
  return !q.empty() && normalize_text(text).find(q) != std::string::npos;
}

std::optional<std::string> parse_price(std::string_view text) {
  std::string_view piece;
  bool found = false;
  for (std::string_view p : split_words(text)) {
    for (char c : p) {
      if (is_ascii_digit(c)) {
        found = true;
        break;
      }
    }
    if (found) {
      piece = p;
      break;
    }
  }
  if (!found) return std::nullopt;
  std::string kept;
  for (char c : piece) {
    // Letters and signs inside the piece go: "EUR19.90" leaves 19.90, and "£-5" leaves 5 without
    // its minus.
    if (is_ascii_digit(c) || c == '.' || c == ',') kept += c;
  }
  const std::size_t last_dot = kept.rfind('.');
  const std::size_t last_comma = kept.rfind(',');
  std::size_t decimal = std::string::npos;
  if (last_dot != std::string::npos && last_comma != std::string::npos) {
    // With both kinds present the later one marks the decimals. "1.299,00" has '.' at 1 and ',' at
    // 5, so 5 wins and the '.' is only grouping.
    decimal = std::max(last_dot, last_comma);
  } else {
    // The count after the last separator decides: "1,5" has 3-1-1 = 1, so decimals; "1.234.567"
    // has 9-5-1 = 3, so thousands; "12." has 0, which means decimals with nothing in them.
    const std::size_t last = last_dot != std::string::npos ? last_dot : last_comma;
    // Exactly three characters after a lone separator kind: thousands.
    if (last != std::string::npos && kept.size() - last - 1 != 3) decimal = last;
  }
  std::string integer;
  std::string fraction;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (!is_ascii_digit(kept[i])) continue;
    (decimal != std::string::npos && i > decimal ? fraction : integer) += kept[i];
  }
  // Leading zeros go but one digit stays: "007" gives 7, and ".5", with no integer digits at all,
  // gives 0.5. The fraction keeps its trailing zeros.
  const std::size_t first = integer.find_first_not_of('0');
  integer = first == std::string::npos ? "0" : integer.substr(first);
  if (!fraction.empty()) return integer + "." + fraction;
  return integer;
}

bool price_in_text(std::string_view price, std::string_view page_text) {
  const auto number = parse_price(price);
  if (!number) return false;
  const std::size_t dot = number->find('.');
  // Without a '.' dot is npos, and substr then takes the entire number.
  const std::string whole = number->substr(0, dot);
  std::vector<std::string> integers{whole};
  // Below four digits group_digits returns its input, which would only repeat the first entry.
  // 1299 gives 1299, 1.299 and 1,299.
  if (whole.size() >= 4) {
    integers.push_back(group_digits(whole, '.'));
    integers.push_back(group_digits(whole, ','));
  }
  // The whole amount alone counts even for a price with decimals, so 19.99 is found in "only 19
  // today". Grouped wholes stand alone only when the price has no decimals.
  std::vector<Candidate> candidates{{whole, true}};
  if (dot != std::string::npos) {
    const std::string fraction = number->substr(dot + 1);
    std::vector<std::string> fractions{fraction};
    const std::size_t last = fraction.find_last_not_of('0');
    // Decimals of zeros only trim to nothing and add no form. 1299.50 is also tried as 1299.5, and
    // 19.5 as 19.50.
    const std::string trimmed = last == std::string::npos ? "" : fraction.substr(0, last + 1);
    if (trimmed != fraction && !trimmed.empty()) fractions.push_back(trimmed);
    if (fraction.size() == 1) fractions.push_back(fraction + "0");
    for (const std::string& m : integers) {
      for (const std::string& g : fractions) {
        candidates.push_back({m + "." + g, false});
        candidates.push_back({m + "," + g, false});
      }
    }
  } else {
    // Starts at 1 because the ungrouped whole is a candidate already.
    for (std::size_t i = 1; i < integers.size(); ++i) candidates.push_back({integers[i], true});
  }
  for (const Candidate& c : candidates) {
    if (found_alone(page_text, c)) return true;
  }
  return false;
}

std::string group_digits(std::string_view digits, char separator) {
  if (digits.size() < 4) return std::string(digits);
  std::string out;
  const std::size_t head = digits.size() % 3;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // i >= head keeps the unsigned difference from wrapping, and i > 0 keeps a separator from
    // leading when head is 0. "12345" has head 2, so one goes before index 2: 12.345.
    if (i > 0 && i >= head && (i - head) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

namespace {

bool is_word_byte(char c) {
  // Bytes from 0x80 up are parts of multi-byte UTF-8 characters. They count as word bytes, so a
  // phrase that touches a letter such as é is not taken as a word of its own.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Whether the phrase stands in the text as words of their own; found
// occurrences are blanked, so that "not in stock" is not read again as "in
// stock".
bool take_phrase(std::string& text, std::string_view phrase) {
  bool found = false;
  for (std::size_t at = text.find(phrase); at != std::string::npos; at = text.find(phrase, at + 1)) {
    const std::size_t end = at + phrase.size();
    // "in stock" within "in stockholm" is followed by 'h' and is passed over.
    if ((at > 0 && is_word_byte(text[at - 1])) || (end < text.size() && is_word_byte(text[end]))) continue;
    // Blanks of the same length leave the offsets of the rest of the text valid while the search
    // goes on.
    std::fill(text.begin() + static_cast<std::ptrdiff_t>(at), text.begin() + static_cast<std::ptrdiff_t>(end), ' ');
    found = true;
  }
  return found;
}

}  // namespace

std::optional<std::string_view> stated_availability(std::string_view normalised_text) {
  // The negated phrases first: each contains a phrase of the other list.
  static constexpr std::string_view kOut[] = {
      "out of stock", "not in stock", "sold out", "currently unavailable", "nicht auf lager", "nicht vorrätig",
      "ausverkauft", "rupture de stock", "épuisé", "agotado", "sin stock", "esaurito", "non disponibile",
      "niet op voorraad", "uitverkocht"};
  static constexpr std::string_view kIn[] = {"in stock", "auf lager", "vorrätig", "en stock", "disponibile",
                                             "op voorraad"};
  std::string text(normalised_text);
  bool out = false;
  // |= calls take_phrase for each phrase even after a hit. Stopping early would leave a later
  // "nicht auf lager" in the text, to be read below as "auf lager".
  for (std::string_view phrase : kOut) out |= take_phrase(text, phrase);
  bool in = false;
  for (std::string_view phrase : kIn) in |= take_phrase(text, phrase);
  // Equal flags mean neither or both: "size m out of stock, size l in stock" sets the two of them.
  if (in == out) return std::nullopt;
  return in ? std::string_view("in_stock") : std::string_view("out_of_stock");
}

bool is_schema_number(std::string_view amount) {
  const std::size_t point = amount.find('.');
  const std::string_view whole = amount.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : amount.substr(point + 1);
  auto digits = [](std::string_view s) {
    // The test for emptiness is what refuses ".5" and "19.". A second '.' ends up in the fraction
    // and fails as a character that is no digit.
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
  };
  return digits(whole) && (point == std::string_view::npos || digits(fraction));
}

}  // namespace quarnel::analysis::cards
