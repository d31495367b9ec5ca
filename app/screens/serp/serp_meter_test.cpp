/*
 * Checks the functions behind the snippet preview against worked values, chosen largely on both
 * sides of a bound: meter fills and colours, the value text, table cell colours, the texts cut out
 * of an address, and the rows made from crawl records. The fixture loads the translations and
 * picks English first, because the value text is looked up by key and compared word for word.
 */
#include "app/screens/serp/serp_meter.h"

#include <gtest/gtest.h>

#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"

namespace quarnel::app::screens {
namespace {

class SerpMeter : public ::testing::Test {
 protected:
  // Runs before each test, so none depends on a language left behind by another.
  void SetUp() override {
    register_translations();
    set_current_locale("en");
  }
};

TEST_F(SerpMeter, FillAndColoursAgainstTheLimits) {
  // The limits are pinned first: the cases below repeat them as plain numbers and would not notice
  // a change in meter_limits.
  const MeterLimits desktop = meter_limits(SerpDevice::Desktop);
  const MeterLimits mobile = meter_limits(SerpDevice::Mobile);
  EXPECT_EQ(desktop.title, 561);
  EXPECT_EQ(desktop.description, 985);
  EXPECT_EQ(mobile.title, 580);
  EXPECT_EQ(mobile.description, 680);

  struct Case {
    float value, limit;
    float fill;
    WidthColour fill_colour, value_colour;
  };
  // The pairs around a bound carry the meaning: 196 and 197 lie on either side of 35% of 561, and
  // 300 is a warning against 985 but a success against 680.
  const Case cases[] = {
      {0, 561, 0, WidthColour::warning, WidthColour::foreground},    // empty title
      {561, 561, 1, WidthColour::success, WidthColour::foreground},  // at the limit is within it
      {700, 561, 1, WidthColour::danger, WidthColour::danger},       // capped at the full track
      {300, 985, 300.0f / 985, WidthColour::warning, WidthColour::foreground},  // below 344.75
      {300, 680, 300.0f / 680, WidthColour::success, WidthColour::foreground},  // above 238
      {196, 561, 196.0f / 561, WidthColour::warning, WidthColour::foreground},
      {197, 561, 197.0f / 561, WidthColour::success, WidthColour::foreground},
  };
  for (const Case& c : cases) {
    // The count of 3 is arbitrary, as it goes into the value text alone and not into fill or
    // colours.
    const MeterLook look = serp_meter_look(c.value, c.limit, 3);
    EXPECT_FLOAT_EQ(look.fill, c.fill) << c.value;
    EXPECT_EQ(look.fill_colour, c.fill_colour) << c.value;
    EXPECT_EQ(look.value_colour, c.value_colour) << c.value;
  }
}

TEST_F(SerpMeter, ValueTextRoundsAndCountsCharacters) {
  EXPECT_EQ(serp_meter_look(0, 561, 0).value_text, "0px of 561px · 0 characters");
  // One character checks the singular form and 199.6 the rounding up; 1234.4 below rounds down and
  // shows that no thousands separator is put in.
  EXPECT_EQ(serp_meter_look(199.6f, 985, 1).value_text, "200px of 985px · 1 character");
  EXPECT_EQ(serp_meter_look(1234.4f, 985, 2).value_text, "1234px of 985px · 2 characters");
}

TEST_F(SerpMeter, TableCellsUseTheFilterBounds) {
  // 0.5 px is a warning, so a title is danger at the low end at exactly zero only. 561.4 is danger
  // although px_text prints it as "561", since colours are chosen before rounding.
  const std::pair<float, WidthColour> titles[] = {
      {0, WidthColour::danger},       {0.5f, WidthColour::warning},
      {199.6f, WidthColour::warning}, {200, WidthColour::foreground},
      {561, WidthColour::foreground}, {561.4f, WidthColour::danger}};
  for (const auto& [px, colour] : titles) EXPECT_EQ(title_px_colour(px), colour) << px;
  const std::pair<float, WidthColour> descriptions[] = {{0, WidthColour::warning},
                                                        {399, WidthColour::warning},
                                                        {400, WidthColour::foreground},
                                                        {985, WidthColour::foreground},
                                                        {985.5f, WidthColour::danger}};
  for (const auto& [px, colour] : descriptions) EXPECT_EQ(desc_px_colour(px), colour) << px;
  EXPECT_EQ(px_text(199.6f), "200");
  EXPECT_EQ(px_text(561.4f), "561");
}

TEST_F(SerpMeter, SiteNameBreadcrumbAndShortAddress) {
  const std::pair<const char*, std::string> sites[] = {
      {"https://outdoor.example/products/tents", "outdoor.example"},
      {"http://localhost:8080/a", "localhost:8080"},
      {"outdoor.example", std::string(kSerpFallbackHost)},
      {"/one-slash", std::string(kSerpFallbackHost)},
      {"https://", ""},
  };
  for (const auto& [url, site] : sites) EXPECT_EQ(site_name(url), site) << url;

  // The host and the fourth piece are both dropped, leaving the first two path pieces.
  EXPECT_EQ(breadcrumb("outdoor.example › products › tents › alpine-trailblazer"),
            "products › tents");
  EXPECT_EQ(breadcrumb("outdoor.example › products"), "products");
  EXPECT_EQ(breadcrumb("outdoor.example"), "");

  EXPECT_EQ(short_address("https://outdoor.example"), "https://outdoor.example");
  EXPECT_EQ(short_address("https://outdoor.example/"), "/");
  EXPECT_EQ(short_address("https://outdoor.example/a/b?q=1"), "/a/b?q=1");
  // The "/" here does not count as the start of a path, because without "://" the text is returned
  // whole.
  EXPECT_EQ(short_address("no-scheme/path"), "no-scheme/path");
}

TEST_F(SerpMeter, CrawledRowsTakeStoredWidthsOrEstimateThem) {
  core::PageRecord no_data;
  no_data.url = "https://outdoor.example/file.pdf";
  core::PageRecord stored;
  stored.url = "https://outdoor.example/a";
  stored.data.emplace();
  stored.data->titles = {"A title", "Second"};
  stored.data->meta_descriptions = {"A description"};
  stored.title_px = 431;
  // A stored zero for a text that is not empty shows that the width is taken as stored; were zero
  // treated as missing, rows[0] would get an estimate.
  stored.desc_px = 0;
  // Keeps the texts of the stored record, so with both widths reset there is something to estimate
  // from.
  core::PageRecord estimated = stored;
  estimated.url = "https://outdoor.example/b";
  estimated.title_px.reset();
  estimated.desc_px.reset();
  core::PageRecord untitled;
  untitled.url = "https://outdoor.example/c";
  // Page data that is present but empty still makes a row, with empty texts that are estimated at
  // 0 px.
  untitled.data.emplace();

  const std::vector<SerpRow> rows = serp_rows({no_data, stored, estimated, untitled});
  // Four records give three rows, as the one without data is left out. The indexes below are
  // therefore one lower than the positions in the input.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (SerpRow{"https://outdoor.example/a", "A title", "A description", 431, 0}));
  EXPECT_EQ(rows[1].title, "A title");
  // Only the sign is checked, which leaves the estimate's exact figure free to change.
  EXPECT_GT(rows[1].title_px, 0);
  EXPECT_GT(rows[1].desc_px, 0);
  EXPECT_EQ(rows[2], (SerpRow{"https://outdoor.example/c", "", "", 0, 0}));
}

}  // namespace
}  // namespace quarnel::app::screens
