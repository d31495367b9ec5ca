#include "analysis/logs/access_log.h"

#include <gtest/gtest.h>

namespace quarnel::analysis {
namespace {

using namespace std::chrono;

}  // namespace

void PrintTo(const LogLine& l, std::ostream* os) {
  *os << "{path " << l.path << ", host " << l.host.value_or("(none)") << ", agent "
      << l.user_agent.value_or("(none)") << ", bytes " << l.bytes << ", time "
      << l.time.time_since_epoch().count() << ", status " << l.status << "}";
}

namespace {

LogTime utc(int y, unsigned m, unsigned d, int h, int min, int s) {
  return sys_days(year{y} / month{m} / day{d}) + hours(h) + minutes(min) + seconds(s);
}

TEST(CombinedTime, ConvertsToUtc) {
  EXPECT_EQ(parse_combined_time("10/Oct/2024:13:55:36 +0200"), utc(2024, 10, 10, 11, 55, 36));
  EXPECT_EQ(parse_combined_time("10/oct/2024:13:55:36 -0130"), utc(2024, 10, 10, 15, 25, 36));
  EXPECT_EQ(parse_combined_time("1/Jan/2024:00:00:00 +0000"), utc(2024, 1, 1, 0, 0, 0));
  for (const char* bad : {"31/Feb/2024:00:00:00 +0000", "10/Foo/2024:13:55:36 +0200",
                          "10/Oct/2024:25:00:00 +0000", "10/Oct/2024:13:55:36", ""}) {
    EXPECT_FALSE(parse_combined_time(bad)) << bad;
  }
}

TEST(CombinedLine, Grammar) {
  struct Case {
    std::string line;
    std::optional<LogLine> expected;
  };
  const LogTime t = utc(2024, 10, 10, 11, 55, 36);
  const std::vector<Case> cases = {
      // Combined.
      {R"(203.0.113.9 - - [10/Oct/2024:13:55:36 +0200] "GET /a?b=1 HTTP/1.1" 200 2326 "-" "Googlebot/2.1")",
       LogLine{.path = "/a?b=1", .host = {}, .user_agent = "Googlebot/2.1", .bytes = 2326, .time = t, .status = 200}},
      // Led by a virtual host.
      {R"(shop.test 203.0.113.9 - - [10/Oct/2024:13:55:36 +0200] "GET / HTTP/1.1" 301 - "-" "x")",
       LogLine{.path = "/", .host = "shop.test", .user_agent = "x", .bytes = 0, .time = t, .status = 301}},
      // Common Log Format: no referrer, no user agent.
      {R"(h - u [10/Oct/2024:13:55:36 +0200] "GET /c HTTP/1.0" 404 7)",
       LogLine{.path = "/c", .host = {}, .user_agent = {}, .bytes = 7, .time = t, .status = 404}},
      // The date in one token; an absolute target; a user agent of "-".
      {R"(h - - [10/Oct/2024:13:55:36+0200] "GET http://o.test/x HTTP/1.1" 200 1 "r" "-")",
       LogLine{.path = "http://o.test/x", .host = {}, .user_agent = {}, .bytes = 1, .time = t, .status = 200}},
      // An escaped quote stays inside its token.
      {R"(h - - [10/Oct/2024:13:55:36 +0200] "GET /q HTTP/1.1" 200 1 "-" "a \"b\" c")",
       LogLine{.path = "/q", .host = {}, .user_agent = R"(a \"b\" c)", .bytes = 1, .time = t, .status = 200}},
      // Unreadable: a request of "-", a target without "/", a size that is
      // no number, the date in the wrong place, a status missing.
      {R"(h - - [10/Oct/2024:13:55:36 +0200] "-" 408 0 "-" "-")", std::nullopt},
      {R"(h - - [10/Oct/2024:13:55:36 +0200] "GET a.html HTTP/1.1" 200 1)", std::nullopt},
      {R"(h - - [10/Oct/2024:13:55:36 +0200] "GET / HTTP/1.1" 200 abc)", std::nullopt},
      {R"(h - [10/Oct/2024:13:55:36 +0200] "GET / HTTP/1.1" 200 1)", std::nullopt},
      {R"(h - - [10/Oct/2024:13:55:36 +0200] "GET / HTTP/1.1")", std::nullopt},
      {"#Version: 1.0", std::nullopt},
      // Three or four tokens and no date at all (once read past the end).
      {"just some notes", std::nullopt},
      {"a b c d", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_combined_line(c.line), c.expected) << c.line;
}

TEST(W3cLine, FieldsAndGrammar) {
  EXPECT_FALSE(read_w3c_fields("date time cs-uri-query sc-status"));
  const auto fields = read_w3c_fields(
      " date time s-ip cs-method cs-uri-stem cs-uri-query sc-status sc-bytes cs(User-Agent) "
      "cs-host");
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->uri, 4u);
  EXPECT_EQ(fields->status, 6u);
  EXPECT_EQ(fields->user_agent, 8u);
  EXPECT_EQ(fields->host, 9u);

  const LogTime t = utc(2024, 10, 10, 13, 55, 36);
  auto line = parse_w3c_line(
      "2024-10-10 13:55:36 10.0.0.1 GET /a b=1 +200 512 Mozilla/5.0+(compatible;+bingbot/2.0)%21 "
      "shop.test",
      *fields);
  EXPECT_EQ(line, (LogLine{.path = "/a?b=1",
                           .host = "shop.test",
                           .user_agent = "Mozilla/5.0 (compatible; bingbot/2.0)!",
                           .bytes = 512,
                           .time = t,
                           .status = 200}));
  // A query of "-" keeps the bare stem; "-" host and agent are none; an
  // unreadable size is 0; a short line without the optional columns reads.
  line = parse_w3c_line("2024-10-10 13:55:36 10.0.0.1 GET /a - 404 x - -", *fields);
  EXPECT_EQ(line, (LogLine{.path = "/a", .host = {}, .user_agent = {}, .bytes = 0, .time = t, .status = 404}));
  EXPECT_TRUE(parse_w3c_line("2024-10-10 13:55:36 10.0.0.1 GET /a - 200", *fields));
  // Required columns missing, or a bad date, time or status.
  EXPECT_FALSE(parse_w3c_line("2024-10-10 13:55:36 10.0.0.1 GET /a -", *fields));
  EXPECT_FALSE(parse_w3c_line("2024-13-10 13:55:36 10.0.0.1 GET /a - 200", *fields));
  EXPECT_FALSE(parse_w3c_line("2024-10-10 13:61:36 10.0.0.1 GET /a - 200", *fields));
  EXPECT_FALSE(parse_w3c_line("2024-10-10 13:55:36 10.0.0.1 GET /a - OK", *fields));
}

TEST(SplitWords, LowerCasesAndDropsEmptyWords) {
  EXPECT_EQ(split_words("  Date\tTIME\n\fcs-uri\r "),
            (std::vector<std::string>{"date", "time", "cs-uri"}));
  EXPECT_TRUE(split_words(" \t").empty());
}

}  // namespace
}  // namespace quarnel::analysis
