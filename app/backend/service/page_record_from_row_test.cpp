/*
 * Fills store rows by hand and checks what page_record_from_row makes of them: when there is page
 * content, which status text is used, and how flags, redirects and times are carried over. The
 * fixture sets the time zone to UTC around each test, because format_crawled_at writes local time.
 */
#include "app/backend/service/page_record_from_row.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quarnel::app {
namespace {

// A fixed zone, so the local times below are the UTC ones.
class PageRecordFromRow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied because the pointer from getenv may not survive the setenv below. The
    // tzset call makes the new zone take effect.
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  void TearDown() override {
    // A variable that was not set before is removed again, not left empty.
    if (saved_) ::setenv("TZ", saved_->c_str(), 1); else ::unsetenv("TZ");
    ::tzset();
  }
  // None means TZ was not set.
  std::optional<std::string> saved_;
};

// An answered HTML page with a title and a word count, which is enough to get page content.
store::PageRow html_row() {
  store::PageRow row;
  row.url = "https://s.test/a";
  row.status = 200;
  row.resource_type = core::ResourceType::html;
  row.title = "A page";
  row.word_count = 120;
  return row;
}

TEST_F(PageRecordFromRow, PageContentOnlyWhenTheRowHoldsSome) {
  store::PageRow image;
  image.url = "https://s.test/i.png";
  image.status = 200;
  image.resource_type = core::ResourceType::image;
  EXPECT_FALSE(page_record_from_row(image).data);

  // HTML, but with status 0, so the type alone must not give content. Setting a word count of 7
  // afterwards does, with the title list still empty.
  store::PageRow unanswered;
  unanswered.url = "https://s.test/x";
  unanswered.status = 0;
  unanswered.resource_type = core::ResourceType::html;
  EXPECT_FALSE(page_record_from_row(unanswered).data);
  unanswered.word_count = 7;
  const auto counted = page_record_from_row(unanswered);
  ASSERT_TRUE(counted.data);
  EXPECT_TRUE(counted.data->titles.empty());
  EXPECT_EQ(counted.data->word_count, 7u);

  store::PageRow page = html_row();
  page.h1 = "";  // empty columns give empty lists
  page.lang = "";
  const auto record = page_record_from_row(page);
  ASSERT_TRUE(record.data);
  EXPECT_EQ(record.data->titles, std::vector<std::string>{"A page"});
  EXPECT_TRUE(record.data->h1.empty());
  EXPECT_FALSE(record.data->lang);
}

TEST_F(PageRecordFromRow, StatusTextFallsBackToTheReasonPhrase) {
  // An empty text and an absent one both fall back to the phrase. 299 has no phrase and stays
  // empty, and a stored "Fine" is kept over "OK".
  const std::tuple<std::uint16_t, std::optional<std::string>, std::string> cases[] = {
      {404, "", "Not Found"}, {404, std::nullopt, "Not Found"}, {299, std::nullopt, ""},
      {200, "Fine", "Fine"},  {451, std::nullopt, "Unavailable For Legal Reasons"},
  };
  for (const auto& [status, text, shown] : cases) {
    store::PageRow row = html_row();
    row.status = status;
    row.status_text = text;
    EXPECT_EQ(page_record_from_row(row).fetch.status_text, shown) << status;
  }
}

TEST_F(PageRecordFromRow, RobotsFlagsRedirectAndFetchTime) {
  store::PageRow row = html_row();
  // Bits 0 and 5: the first and the last of the six robots words.
  row.robots_flags = 0x21;
  row.status = 301;
  row.redirect_url = "https://s.test/b";
  // The last 500 ms are dropped, which leaves 1,700,000,000 seconds.
  row.crawled_at = 1'700'000'000'500;
  row.size = 1234;
  row.response_ms = 56;
  row.title_px = 300;
  const auto record = page_record_from_row(row);
  ASSERT_TRUE(record.data);
  EXPECT_EQ(record.data->directives.meta_robots, (std::vector<std::string>{"noindex", "noimageindex"}));
  EXPECT_TRUE(record.data->directives.noindex);
  EXPECT_FALSE(record.data->directives.nofollow);
  EXPECT_EQ(record.fetch.final_url, "https://s.test/b");
  ASSERT_EQ(record.fetch.redirect_chain.size(), 1u);
  EXPECT_EQ(record.fetch.redirect_chain[0], (core::RedirectHop{"https://s.test/a", 301, "https://s.test/b"}));
  // Among the request headers, where the grid's "crawled" column reads it.
  EXPECT_TRUE(record.fetch.headers.empty());
  ASSERT_EQ(record.fetch.request_headers.size(), 1u);
  EXPECT_EQ(record.fetch.request_headers[0], (core::Header{"x-quarnel-crawled-at", "2023-11-14 22:13:20"}));
  EXPECT_EQ(record.fetch.size_bytes, 1234u);
  EXPECT_EQ(record.fetch.response_ms, 56u);
  EXPECT_EQ(record.title_px, 300u);
  EXPECT_FALSE(record.perf);
  // Without a redirect the final address is the page's own.
  EXPECT_EQ(page_record_from_row(html_row()).fetch.final_url, "https://s.test/a");
}

TEST_F(PageRecordFromRow, CrawledAtFloorsToTheEarlierSecond) {
  EXPECT_EQ(format_crawled_at(0), "1970-01-01 00:00:00");
  EXPECT_EQ(format_crawled_at(999), "1970-01-01 00:00:00");
  // Rounding toward zero would give 1970-01-01 00:00:00 here.
  EXPECT_EQ(format_crawled_at(-1), "1969-12-31 23:59:59");
  // The largest value lies millions of years ahead, beyond a four-digit year, so the text is
  // empty.
  EXPECT_EQ(format_crawled_at(std::numeric_limits<std::int64_t>::max()), "");
}

}  // namespace
}  // namespace quarnel::app
