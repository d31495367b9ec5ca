/*
 * Splits script text and step values at single separators and hands the pieces to number parsers
 * that must consume a whole piece. White space is trimmed only around a whole step, so the value
 * parsers refuse a piece with spaces in it. Nothing is shared between calls, and malformed input
 * shows as an empty optional, a skipped piece or the default size.
 */
#include "app/shot/screenshot_script.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace quarnel::app::shot {
namespace {

// The cast matters where char is signed: isspace is undefined for negative values, which the bytes
// of non-ASCII text would be.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// A whole piece in the standard floating-point syntax, no spaces.
template <class F>
std::optional<F> parse_float(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string_view digits = text;
  const bool plus = digits.front() == '+';
  if (plus) digits.remove_prefix(1);  // from_chars takes "-" only
  // Without the second test, "+-5" would lose its plus and be read as -5.
  if (digits.empty() || (plus && (digits.front() == '+' || digits.front() == '-'))) return std::nullopt;
  F value{};
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The end test refuses trailing characters: "12abc" parses as 12 but stops at the "a", so the
  // result is none.
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

std::vector<ScreenshotStep> parse_script(std::string_view script) {
  std::vector<ScreenshotStep> steps;
  std::size_t start = 0;
  // A start equal to the size is still a valid, empty piece. The step past the separator then ends
  // the loop, so an empty script makes one pass and yields nothing.
  while (start <= script.size()) {
    std::size_t end = script.find(';', start);
    if (end == std::string_view::npos) end = script.size();
    const std::string_view piece = trim(script.substr(start, end - start));
    if (!piece.empty()) {
      const std::size_t eq = piece.find('=');
      if (eq == std::string_view::npos) steps.push_back({std::string(piece), {}});
      else steps.push_back({std::string(piece.substr(0, eq)), std::string(piece.substr(eq + 1))});
    }
    start = end + 1;
  }
  return steps;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Only digits get this far, so what can still fail is overflow, as with 18446744073709551616.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<double> parse_number_list(std::string_view text) {
  std::vector<double> numbers;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    // A skipped piece leaves no gap, so later numbers move up: "10, 20,30" gives 10 and 30, the
    // second piece being refused for its space.
    if (auto value = parse_float<double>(text.substr(start, end - start))) numbers.push_back(*value);
    start = end + 1;
  }
  return numbers;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_index_pair(std::string_view text) {
  std::vector<std::uint64_t> numbers;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    if (auto value = parse_unsigned(text.substr(start, end - start))) numbers.push_back(*value);
    start = end + 1;
  }
  // Counts the numbers that parsed, not the pieces: "1,x,2" is a pair, "1,2,3" is none.
  if (numbers.size() != 2) return std::nullopt;
  return std::pair{numbers[0], numbers[1]};
}

std::pair<std::string, std::optional<std::string>> split_sub_step(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return {std::string(text), std::nullopt};
  // A trailing colon gives an empty argument, not none: "cards:" differs from "cards".
  return {std::string(text.substr(0, colon)), std::string(text.substr(colon + 1))};
}

WindowSize parse_shot_size(std::optional<std::string_view> text) {
  if (!text) return kShotSize;
  const std::size_t x = text->find('x');
  if (x == std::string_view::npos) return kShotSize;
  const auto width = parse_float<float>(text->substr(0, x));
  const auto height = parse_float<float>(text->substr(x + 1));
  // One bad side discards both: in "1280x800x2" the height piece is "800x2", so the default size
  // is used.
  if (!width || !height) return kShotSize;
  return {*width, *height};
}

}  // namespace quarnel::app::shot
