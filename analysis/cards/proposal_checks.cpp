/*
 * Decides whether a value proposed by an agent may be recorded on a card, and whether a card
 * matches search terms. A proposal passes a chain of checks on the key, existing property, quote,
 * value and page text, and the first failure is returned as the message. Quote and value are
 * compared in normalised form, with a fallback on digits for numbers.
 */
#include "analysis/cards/proposal_checks.h"

#include "analysis/cards/card_text.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"

namespace quarnel::analysis::cards {

namespace {

std::string ascii_digits(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (core::text::is_ascii_digit(c)) out += c;
  }
  return out;
}

}  // namespace

std::optional<std::string> check_proposal(const core::Card& card, std::string_view page_text, std::string_view key,
                                          std::string_view value, std::string_view quote) {
  const auto key_class = core::card_field_class(key);
  if (!key_class) return "unknown property `" + std::string(key) + "`";
  if (const core::CardProperty* existing = card.property(key)) {
    // An agent value that is proposed or stale falls through and may be replaced; only a user's
    // decision is final.
    if (existing->source == core::PropertySource::agent) {
      if (existing->status == core::PropertyStatus::accepted || existing->status == core::PropertyStatus::rejected) {
        return "`" + std::string(key) + "` was already decided by the user and cannot be replaced";
      }
    } else {
      return "`" + std::string(key) + "` is already declared by the page (" +
             std::string(core::property_source_label(existing->source)) + ") and cannot be overwritten";
    }
  }
  const std::string_view trimmed_quote = core::text::trim_white_space(quote);
  // Counted after trimming, so padding cannot lift a short quote to 12 characters. The messages
  // here and below spell out the limits and must change with the constants.
  const std::size_t quote_length = core::text::scalar_count(trimmed_quote);
  if (quote_length < kMinQuoteCharacters || quote_length > kMaxQuoteCharacters) {
    return std::string("the quote must be between 12 and 500 characters");
  }
  if (core::text::trim_white_space(value).empty()) return std::string("the value is empty");
  if (core::text::scalar_count(value) > kMaxValueCharacters) {
    return std::string("the value is longer than 500 characters");
  }
  if (!quote_in_text(page_text, trimmed_quote)) return std::string("the quote does not appear in the page text");
  // Only facts must appear in their quote; other classes may be worded freely.
  if (*key_class == core::PropertyClass::fact && !value_in_quote(value, trimmed_quote)) {
    return std::string("the value is not contained in the quote");
  }
  return std::nullopt;
}

bool value_in_quote(std::string_view value, std::string_view quote) {
  const std::string v = normalize_text(value);
  const std::string q = normalize_text(quote);
  if (q.find(v) != std::string::npos) return true;
  const std::string digits = ascii_digits(v);
  // With "1.299 EUR" the digits are 1299, so the value 1299 matches. A single digit is too weak a
  // match and is refused here.
  return digits.size() >= 2 && ascii_digits(q).find(digits) != std::string::npos;
}

bool card_matches_filter(const core::Card& card, const std::vector<std::string>& terms) {
  if (terms.empty()) return true;
  std::string text = card.title.value_or("");
  text += '\n';
  bool first = true;
  for (const core::CardProperty& p : card.properties) {
    if (!core::is_usable(p)) continue;
    // The line break keeps a term from matching across the end of one value and the start of the
    // next.
    if (!first) text += '\n';
    text += p.value;
    first = false;
  }
  const std::string haystack = core::text::to_lower(text);
  for (const std::string& term : terms) {
    if (haystack.find(core::text::to_lower(term)) == std::string::npos) return false;
  }
  return true;
}

}  // namespace quarnel::analysis::cards
