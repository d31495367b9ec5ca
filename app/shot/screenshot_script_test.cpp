/*
 * Pins the script language by tables of input and expected result, with the edge cases that
 * staging scripts depend on: what is trimmed, which separator splits and what counts as a number.
 * The frame-rate text of the benchmark line is checked here too, since it needs no window.
 */
#include "app/shot/screenshot_script.h"

#include <gtest/gtest.h>

#include "app/shot/screenshot_mode.h"

namespace quarnel::app::shot {
namespace {

TEST(ScreenshotScript, StepsAreTrimmedPiecesSplitAtTheFirstEquals) {
  struct Case {
    const char* script;
    std::vector<ScreenshotStep> steps;
  };
  // The key "wait " keeps its inner space because trimming is done before the split. A second "="
  // stays in the value, and an empty key is still a step.
  const Case cases[] = {
      {"wait=1200;shot=shot;quit", {{"wait", "1200"}, {"shot", "shot"}, {"quit", ""}}},
      {"  wait=100 ;  ; shot=a ;", {{"wait", "100"}, {"shot", "a"}}},
      {"wait =5", {{"wait ", "5"}}},
      {"url=https://x.test/?a=b", {{"url", "https://x.test/?a=b"}}},
      {"=x", {{"", "x"}}},
      {";;", {}},
      {"shot=", {{"shot", ""}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_script(c.script), c.steps) << c.script;
}

TEST(ScreenshotScript, UnsignedNumbers) {
  // The last two rows stand on either side of the 64-bit limit: 2^64 - 1 parses and 2^64 does not.
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"1200", 1200},
      {"+7", 7},
      {"0", 0},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-5", std::nullopt},
      {"1.5", std::nullopt},
      {" 5", std::nullopt},
      {"++5", std::nullopt},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(parse_unsigned(text), value) << text;
}

TEST(ScreenshotScript, NumberListsSkipWhatDoesNotParse) {
  EXPECT_EQ(parse_number_list("10,abc,20"), (std::vector<double>{10, 20}));
  EXPECT_EQ(parse_number_list("10"), (std::vector<double>{10}));
  EXPECT_EQ(parse_number_list("1.5,-2,+3"), (std::vector<double>{1.5, -2, 3}));
  EXPECT_EQ(parse_number_list(" 1,2"), (std::vector<double>{2}));  // pieces are not trimmed
  EXPECT_EQ(parse_index_pair("1,2"), (std::pair<std::uint64_t, std::uint64_t>{1, 2}));
  // The unreadable middle piece is dropped before the count, which leaves exactly two numbers.
  EXPECT_EQ(parse_index_pair("1,x,2"), (std::pair<std::uint64_t, std::uint64_t>{1, 2}));
  EXPECT_EQ(parse_index_pair("1"), std::nullopt);
  EXPECT_EQ(split_sub_step("cards:9"), (std::pair<std::string, std::optional<std::string>>{"cards", "9"}));
  EXPECT_EQ(split_sub_step("find:a:b"), (std::pair<std::string, std::optional<std::string>>{"find", "a:b"}));
  EXPECT_EQ(split_sub_step("open"), (std::pair<std::string, std::optional<std::string>>{"open", std::nullopt}));
}

TEST(ScreenshotScript, WindowSize) {
  // The refused rows each break one rule: an upper-case X, spaces around the x, a second x, words
  // for numbers, no x at all. The absent value takes the same default.
  const std::pair<std::optional<std::string_view>, WindowSize> cases[] = {
      {"1280x800", {1280, 800}},
      {"1280.5x800", {1280.5f, 800}},
      {"1280X800", kShotSize},
      {"1280 x 800", kShotSize},
      {"1280x800x2", kShotSize},
      {"widexhigh", kShotSize},
      {"1280", kShotSize},
      {std::nullopt, kShotSize},
  };
  for (const auto& [text, size] : cases) EXPECT_EQ(parse_shot_size(text), size) << text.value_or("(absent)");
}

TEST(ScreenshotScript, FrameRateText) {
  EXPECT_EQ(fps_text(59.6), "60");
  // Floating-point division by zero gives infinity, and 0.0 / 0.0 gives NaN; the benchmark divides
  // by its seconds, which may be 0.
  EXPECT_EQ(fps_text(12.0 / 0.0), "inf");
  EXPECT_EQ(fps_text(0.0 / 0.0), "NaN");
}

}  // namespace
}  // namespace quarnel::app::shot
