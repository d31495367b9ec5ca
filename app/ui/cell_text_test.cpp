// URL-grid cell texts for one record, without a window.
#include "app/ui/cell_text.h"

#include <gtest/gtest.h>

#include "app/i18n/translate.h"
#include "core/records/page_cut.h"

namespace quarnel::app::ui {
namespace {

// Names for the column ids the tests use; the numbers must stay equal to the case labels in
// format_cell_value. The enum is unscoped, so a name converts to the std::uint8_t parameter
// without a cast.
enum Column : std::uint8_t {
  address = 0, content_type = 1, status_code = 2, status = 3, title = 6, title_len = 7, h1_len = 13,
  word_count = 16, size = 20, response_time = 21, depth = 22, inlinks = 23, link_score = 27, redirect_type = 32,
  crawled = 35, readability = 37, closest_similarity = 38, near_duplicates = 39, header = 46, meta_keywords = 49,
  extracted = 51, cls = 55, page_weight = 59, page_cut = 61,
};

// Holds no page data, no performance metrics and no stored content type; a test adds the parts it
// is about.
core::PageRecord fetched_page() {
  core::PageRecord r;
  r.url = "https://shop.example/";
  r.fetch.status = 200;
  r.fetch.status_text = "OK";
  r.fetch.size_bytes = 12345;
  r.fetch.response_ms = 1500;
  r.inlinks = 4321;
  return r;
}

TEST(CellText, ARecordWithoutPageDataLeavesItsPageColumnsEmpty) {
  const core::PageRecord r = fetched_page();
  // The lengths and the word count would read "0" if page data were present, so empty text shows
  // that they are unknown.
  for (std::uint8_t c : {title, title_len, h1_len, word_count, meta_keywords, extracted}) {
    // Cast for the message, because a std::uint8_t would be streamed as a character.
    EXPECT_EQ(format_cell_value(r, c), "") << int(c);
  }
  EXPECT_EQ(format_cell_value(r, status_code), "200");
  EXPECT_EQ(format_cell_value(r, size), "12,345");
  EXPECT_EQ(format_cell_value(r, inlinks), "4,321");
  EXPECT_EQ(format_cell_value(r, cls), "");
  EXPECT_EQ(format_cell_value(r, page_weight), "");
}

TEST(CellText, TitlesCountCodePointsAndAbsentTitlesCountZero) {
  core::PageRecord r = fetched_page();
  // Page data with empty lists: the title is empty, but its length is now a known 0.
  r.data.emplace();
  EXPECT_EQ(format_cell_value(r, title), "");
  EXPECT_EQ(format_cell_value(r, title_len), "0");
  // Four characters of three bytes each: 12 bytes, but a length of 4.
  r.data->titles = {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xA7"};
  EXPECT_EQ(format_cell_value(r, title_len), "4");
}

TEST(CellText, NoResponseAndRobotsBlock) {
  core::PageRecord r = fetched_page();
  // Size and response time keep their numbers in the record, so the empty cells below are due to
  // the status alone.
  r.fetch.status = 0;
  EXPECT_EQ(format_cell_value(r, status), translate("ui.status.no_response").str());
  EXPECT_EQ(format_cell_value(r, status_code), "");
  EXPECT_EQ(format_cell_value(r, size), "");
  EXPECT_EQ(format_cell_value(r, response_time), "");
  // The block outranks a real status. This check compares with a literal, so it needs English as
  // the current language.
  r.fetch.status = 404;
  r.blocked_by_robots = true;
  EXPECT_EQ(format_cell_value(r, status), "Blocked by robots.txt");
}

// A page cut for its size says so in its own column, with the size and the
// limit, as its finding and the exports do, in the window's language; a
// grid row that keeps only the error's kind still says it was cut. A page
// read whole leaves it empty.
TEST(CellText, APageCutForItsSizeSaysSoInTheWindowsLanguage) {
  // The language is shared by the whole process, so it is noted here and put back at the end for
  // the tests that follow.
  const std::string previous = current_locale();
  core::PageRecord whole = fetched_page();
  core::PageRecord announced = fetched_page();
  // The record carries the two sizes only inside this message, so the localized sentence depends
  // on their being read back from it.
  announced.fetch.error = core::FetchError{core::FetchErrorKind::too_large, core::body_announced_message(200000000, 52428800)};
  core::PageRecord grew = fetched_page();
  // 4096 bytes appear as 4.0 KB.
  grew.fetch.error = core::FetchError{core::FetchErrorKind::too_large, core::body_cut_message(4096)};
  core::PageRecord row = fetched_page();
  // With an empty message only the error's kind is left, which leads to the general sentence
  // without sizes.
  row.fetch.error = core::FetchError{core::FetchErrorKind::too_large, ""};
  core::PageRecord html = fetched_page();
  html.data.emplace();
  // This cut is recorded in the page data and not as a fetch error. 1000 is below 1024, so it is
  // shown in bytes.
  html.data->size_cut_at = 1000;
  struct Case {
    const char* locale;
    const core::PageRecord* record;
    std::string shown;
  };
  const Case cases[] = {
      {"en", &whole, ""},
      {"en", &announced, "The server announced 190.7 MB; read as far as the limit of 50.0 MB"},
      {"en", &grew, "Larger than the limit of 4.0 KB; read as far as the limit"},
      {"en", &row, "Read as far as the page size limit"},
      {"en", &html, "HTML cut to 1000 B at the page size limit"},
      {"de", &announced, "Der Server kündigte 190,7 MB an; gelesen bis zur Grenze von 50,0 MB"},
      {"de", &row, "Gelesen bis zur Seitengrößengrenze"},
      {"ja", &grew, "上限 4.0 KB を超えたため、上限まで読み込みました"},
  };
  for (const Case& c : cases) {
    // Fatal, because text checked in the wrong language would only give misleading failures.
    ASSERT_TRUE(set_current_locale(c.locale));
    EXPECT_EQ(format_cell_value(*c.record, page_cut), c.shown) << c.locale;
  }
  set_current_locale(previous);
}

// A page no link from the start reaches has no depth: "–", not 0, and no
// number to sort by.
TEST(CellText, APageWithoutADepthShowsADash) {
  core::PageRecord r = fetched_page();
  // A depth that is set to 0 is printed as such; only the reset below brings the dash.
  EXPECT_EQ(format_cell_value(r, depth), "0");
  r.depth = 3;
  EXPECT_EQ(cell_number(r, depth), 3.0);
  r.depth.reset();
  EXPECT_EQ(format_cell_value(r, depth), "\u2013");
  EXPECT_EQ(cell_number(r, depth), std::nullopt);
}

// A German grid must not show "24.4" beside "4,3 KB".
TEST(CellText, FixedDecimalsTakeTheLocalesDecimalMark) {
  const std::string previous = current_locale();
  core::PageRecord r = fetched_page();
  // 3.25 is exact in binary and lies halfway between 3.2 and 3.3; the cell shows the even 3.2.
  r.link_score = 3.25;
  r.near_duplicate_similarity = 0.9;
  r.readability = 61.04;
  struct Case {
    const char* locale;
    std::string score, similarity, readability, inlinks;
  };
  // French groups digits with a no-break space, two bytes in UTF-8. The literal is split after it
  // because a hex escape would otherwise take in the digits 321 as well.
  for (const Case& c : {Case{"de", "3,2", "0,900", "61,0", "4.321"}, Case{"en", "3.2", "0.900", "61.0", "4,321"},
                        Case{"fr", "3,2", "0,900", "61,0", "4\xC2\xA0" "321"}}) {
    ASSERT_TRUE(set_current_locale(c.locale));
    EXPECT_EQ(format_cell_value(r, link_score), c.score) << c.locale;
    EXPECT_EQ(format_cell_value(r, closest_similarity), c.similarity) << c.locale;
    EXPECT_EQ(format_cell_value(r, readability), c.readability) << c.locale;
    EXPECT_EQ(format_cell_value(r, inlinks), c.inlinks) << c.locale;
  }
  set_current_locale(previous);
}

TEST(CellText, HeadersRedirectsAndDuplicates) {
  core::PageRecord r = fetched_page();
  r.fetch.headers = {{"Strict-Transport-Security", "max-age=60"}};
  // The capitalised name does not match the lower-case one looked for, so the crawl time stays
  // empty. The security header above is found in its capitalised form and shown as it was sent.
  r.fetch.request_headers = {{"X-Quarnel-Crawled-At", "then"}};
  r.fetch.redirect_chain.push_back({"https://a/", 301, "https://b/"});
  EXPECT_EQ(format_cell_value(r, header), "Strict-Transport-Security: max-age=60");
  EXPECT_EQ(format_cell_value(r, crawled), "");
  EXPECT_EQ(format_cell_value(r, redirect_type), "HTTP Redirect (301)");
  EXPECT_EQ(format_cell_value(r, near_duplicates), "0");
  // The cell tells only whether an address is set, not which one.
  r.near_duplicate_of = "https://shop.example/copy";
  EXPECT_EQ(format_cell_value(r, near_duplicates), "1");
  // The crawl time reads in the language's form, to the second.
  r.fetch.request_headers = {{"x-quarnel-crawled-at", "2026-12-30 22:47:05"}};
  const std::string previous = current_locale();
  // The same stored time in three orders: 22:47:05 becomes 10:47:05 PM in English and keeps the
  // 24-hour form in German and Japanese.
  for (const auto& [locale, shown] : {std::pair{"en", "12/30/2026 10:47:05 PM"}, std::pair{"de", "30.12.2026 22:47:05"},
                                      std::pair{"ja", "2026/12/30 22:47:05"}}) {
    set_current_locale(locale);
    EXPECT_EQ(format_cell_value(r, crawled), shown) << locale;
  }
  set_current_locale(previous);
  // No content type was stored, so the text comes from the resource type.
  r.resource_type = core::ResourceType::image;
  EXPECT_EQ(format_cell_value(r, content_type), "image/jpeg");
}

TEST(CellText, ListsKeepEveryItemInItsPlace) {
  core::PageRecord r = fetched_page();
  r.data.emplace();
  r.data->custom_extraction.insert_or_assign("price", std::vector<std::string>{"a", "b"});
  r.data->custom_extraction.insert_or_assign("sku", std::vector<std::string>{});
  // Two values are parted by the bar, two names by the middle dot, and the name without values
  // ends in the dash.
  EXPECT_EQ(format_cell_value(r, extracted), "price: a | b \xC2\xB7 sku: \xE2\x80\x93");
  // An empty first keyword still has its separator after it.
  r.data->meta_keywords = {"", "tents"};
  EXPECT_EQ(format_cell_value(r, meta_keywords), " | tents");
}

TEST(CellText, PluginLabelsAndOpportunityCells) {
  EXPECT_EQ(plugin_key_label("plugin.eeat.no_author"), translate("plugins.issue.eeat.no_author.title").str());
  // The prefix is right, but the English table has no text under the key built from it.
  EXPECT_EQ(plugin_key_label("plugin.nothing.here"), std::nullopt);
  // Differs from the prefix in its seventh character, an "s" where the dot should be.
  EXPECT_EQ(plugin_key_label("plugins.eeat.no_author"), std::nullopt);
  // Six characters, one fewer than the prefix, so the length check refuses it.
  EXPECT_EQ(plugin_key_label("plugin"), std::nullopt);
  store::LinkOpportunity o;
  o.target = "t";
  o.context = "c";
  o.via_redirect = true;
  EXPECT_EQ(yes_no_text(o, 0), "t");
  EXPECT_EQ(yes_no_text(o, 4), "Yes");
  EXPECT_EQ(yes_no_text(o, 5), "c");
  // An id past the last column falls back to the target.
  EXPECT_EQ(yes_no_text(o, 9), "t");
}

}  // namespace
}  // namespace quarnel::app::ui
