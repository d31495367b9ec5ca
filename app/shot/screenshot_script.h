// The screenshot script's language: steps separated by ";", each a key and
// an optional "=" value, and the value forms the steps read (unsigned
// numbers, number lists, index pairs, sub-steps, the window size).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel::app::shot {

struct ScreenshotStep {
  std::string key;
  std::string value;
  friend bool operator==(const ScreenshotStep&, const ScreenshotStep&) = default;
};

inline constexpr std::string_view kDefaultScript = "wait=1200;shot=shot;quit";

// Pieces trimmed of white space, empty pieces dropped; key and value split
// at the first "=" and not trimmed again.
std::vector<ScreenshotStep> parse_script(std::string_view script);

// Decimal digits with an optional leading "+"; none for anything else
// (empty, a lone sign, "-", other characters, more than 64 bits).
std::optional<std::uint64_t> parse_unsigned(std::string_view text);
// The value split at every ",", each piece a decimal number; pieces that do
// not parse are skipped.
std::vector<double> parse_number_list(std::string_view text);
// Exactly two unsigned numbers separated by ",".
std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_index_pair(std::string_view text);
// Name, then the argument after the first ":" (none without one).
std::pair<std::string, std::optional<std::string>> split_sub_step(std::string_view text);

struct WindowSize {
  float width;
  float height;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};
inline constexpr WindowSize kShotSize{1480, 920};
// "WIDTHxHEIGHT" split at the first lower-case "x", each side a decimal
// number; anything else gives 1480 x 920.
WindowSize parse_shot_size(std::optional<std::string_view> text);

}  // namespace quarnel::app::shot
