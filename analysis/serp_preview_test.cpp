/*
 * Checks the text measurements and the search preview built on them, from the width of one
 * character up to the whole record. Most expected values follow from simple sums: a width is given
 * in thousandths of the font size, and a CJK character is exactly one em wide, so repeated ones
 * give round pixel counts. The later tests use such texts to land on or just past a limit.
 */
#include "analysis/serp_preview.h"

#include <gtest/gtest.h>

#include "analysis/pixel_width.h"

namespace quarnel::analysis {
namespace {

std::string repeat(std::string_view text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

TEST(CharWidth, UsesHelveticaTheTableAndTheWideRanges) {
  const std::pair<char32_t, std::uint32_t> cases[] = {
      {' ', 278},     {'0', 556},     {'A', 667},     {'W', 944},   {'i', 222},
      {'m', 833},     {'@', 1015},    {'|', 260},     {'{', 334},   {'\'', 191},
      {'`', 333},     {'\t', 0},      {0x7F, 0},      {0xE9, 556},  {0xC9, 667},
      {0xE7, 500},    {0xDF, 611},    {0x301, 0},     {0x3B1, 556}, {0x436, 556},
      {0x4E2D, 1000}, {0xAC00, 1000}, {0x1F600, 1000}, {0x2014, 1000}, {0x2026, 1000},
      {0x2013, 556},  {0x20AC, 556},  {0xA9, 737},    {0xA0, 278},  {0xA6, 556}};
  // The code point is printed in hex on failure, since the loop gives no other hint of which entry
  // was wrong.
  for (const auto& [c, width] : cases) EXPECT_EQ(char_width(c), width) << std::hex << static_cast<std::uint32_t>(c);
}

TEST(PixelWidth, SumsThousandthsAndRoundsHalfAway) {
  // The widths are 722 + 556 + 222 + 222 + 556.
  EXPECT_EQ(text_width_units("Hello"), 2278u);
  EXPECT_EQ(pixel_width("Hello", kTitleFontPx), 46u);  // 45.56
  EXPECT_EQ(pixel_width("", kTitleFontPx), 0u);
  // Two characters of 1000 units at 13 px.
  EXPECT_EQ(pixel_width("\u4e2d\u6587", kDescriptionFontPx), 26u);
  // 191 + 334 units at 20 px are 10.5 px: halves go away from zero.
  EXPECT_EQ(pixel_width("'{", kTitleFontPx), 11u);
}

TEST(TruncateToPx, FitsTheBudgetWithAnEllipsis) {
  const std::string fits = repeat("\u4e2d", 30);  // exactly 600 px at 20 px
  EXPECT_EQ(truncate_to_px(fits, 20, 600).text, fits);
  EXPECT_FALSE(truncate_to_px(fits, 20, 600).truncated);

  // The text is 620 px wide. Keeping 20 px for the ellipsis leaves 580, which is 29 characters,
  // and with no space in the text the cut stays there. The result is exactly 600 px again.
  const TruncatedText cut = truncate_to_px(repeat("\u4e2d", 31), 20, 600);
  EXPECT_TRUE(cut.truncated);
  EXPECT_EQ(cut.text, repeat("\u4e2d", 29) + "\u2026");
  EXPECT_LE(pixel_width(cut.text, 20), 600u);

  // The last space lies in the second half of "aaaa aaaa aa": cut there.
  EXPECT_EQ(truncate_to_px("aaaa aaaa aaaa aaaa aaaa aaaa", 20, 150).text, "aaaa aaaa\u2026");
  // Its only space lies in the first half: the partial word stays.
  EXPECT_EQ(truncate_to_px("aa aaaaaaaaaaaaaaaaaaaa", 20, 150).text, "aa aaaaaaaaa\u2026");
  // A blank text trims to nothing, so it fits a limit of 0 and gets no ellipsis.
  EXPECT_EQ(truncate_to_px("   ", 20, 0).text, "");
  EXPECT_FALSE(truncate_to_px("   ", 20, 0).truncated);
}

TEST(BreadcrumbUrl, JoinsHostAndPathSegments) {
  EXPECT_EQ(breadcrumb_url("https://example.com/a/b/?q=1#top"),
            "example.com \u203a a \u203a b");
  // The scheme is optional, and the empty segment between the slashes adds no crumb.
  EXPECT_EQ(breadcrumb_url("example.com/x//y"), "example.com \u203a x \u203a y");
  // The fragment goes before the split at slashes, so its own slash makes no crumb.
  EXPECT_EQ(breadcrumb_url("https://example.com#a/b"), "example.com");
  EXPECT_EQ(breadcrumb_url("https://a.com/x/https://b.com/y"), "a.com \u203a x \u203a https");
}

TEST(SerpPreview, MeasuresWholeTextsAndTruncatesToTheLimits) {
  core::Thresholds desktop;
  core::Thresholds mobile;
  mobile.title_max_px = 580;
  mobile.desc_max_px = 680;
  // This width lies between the mobile limit of 680 and the default one, so the same text is whole
  // in the first preview and cut in the second.
  const std::string description = repeat("\u4e2d", 62);  // 806 px at 13 px
  const SerpPreview on_desktop = serp_preview("  Hello ", description, "https://x.com/a", desktop);
  EXPECT_EQ(on_desktop.title, "Hello");
  EXPECT_FALSE(on_desktop.title_truncated);
  EXPECT_EQ(on_desktop.title_px, 46u);
  EXPECT_FALSE(on_desktop.description_truncated);
  EXPECT_EQ(on_desktop.description_px, 806u);
  EXPECT_EQ(on_desktop.display_url, "x.com \u203a a");
  const SerpPreview on_mobile = serp_preview("Hello", description, "https://x.com/a", mobile);
  EXPECT_TRUE(on_mobile.description_truncated);
  // The width still describes the whole description although the shown text was cut.
  EXPECT_EQ(on_mobile.description_px, 806u);

  const SerpPreview blank = serp_preview("  ", "", "", desktop);
  EXPECT_EQ(blank.title, "");
  EXPECT_FALSE(blank.title_truncated);
  EXPECT_EQ(blank.title_px, 0u);
}

}  // namespace
}  // namespace quarnel::analysis
