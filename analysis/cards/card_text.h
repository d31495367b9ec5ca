// How card code compares values and quotes with page text, and reads the
// number out of a price text. Every loose comparison of the cards goes
// through normalize_text, so a quote an agent copied with curly quotes or
// no-break spaces still matches the page.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::analysis::cards {

// No-break, thin and narrow no-break spaces become blanks; guillemets,
// curly double quotes and the double prime '"'; curly single quotes and the
// prime an apostrophe.
std::string fold_typography(std::string_view text);

// The pieces of the text between runs of Unicode white space.
std::vector<std::string_view> split_words(std::string_view text);

// fold_typography, white space runs collapsed to one blank (trimmed), then
// full Unicode lower case.
std::string normalize_text(std::string_view text);

// The normalised quote is not empty and occurs in the normalised text.
bool quote_in_text(std::string_view text, std::string_view quote);

// The number of the first white-space separated piece holding an ASCII
// digit, as "1299.00": "EUR 1.299,00" and "1.299,00 €" give 1299.00,
// "1,234" 1234, "1,5" 1.5. None without a digit.
std::optional<std::string> parse_price(std::string_view text);

// Whether the page text writes the price, in any of its usual forms
// (19.99, 19,99, 1.299,00, 1,299.00, or the whole amount alone), never
// inside a longer number.
bool price_in_text(std::string_view price, std::string_view page_text);

// The stock state the normalised page text states ("in_stock" or
// "out_of_stock": "Out of stock", "Sold out", "In stock", and their German,
// French, Spanish, Italian and Dutch forms), none when it states neither or
// both (a page listing variants in both states).
std::optional<std::string_view> stated_availability(std::string_view normalised_text);

// Whether a price amount is written as schema.org reads a number: digits,
// with a '.' before any decimals, without thousands separators or symbols.
bool is_schema_number(std::string_view amount);

// `separator` before every group of three digits from the right:
// ("1234567", '.') gives 1.234.567; fewer than four digits stay.
std::string group_digits(std::string_view digits, char separator);

}  // namespace quarnel::analysis::cards
