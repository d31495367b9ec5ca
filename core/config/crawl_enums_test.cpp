/*
 * Checks how the five closed choices of a crawl configuration are read and written, mostly as
 * members of a whole CrawlConfig. Accepted input goes through read_both and is then compared,
 * written and read again; rejected input stands in tables of JSON and the exact message expected.
 * The name conversion is also tested on its own, where messages carry no position. Message texts
 * are compared in full, so renaming or reordering an enum's names changes the expectations here as
 * well.
 */
#include "core/config/crawl_enums.h"

#include <gtest/gtest.h>

#include "core/config/crawl_config.h"
#include "core/testing/json_cases.h"

namespace quarnel::core {
namespace {

using json::enum_from_name;
using json::enum_name;
using testing::expect_text_errors;
using testing::expect_value_errors;
using testing::read_both;

TEST(CrawlEnums, DefaultsAndEveryNameInAConfiguration) {
  // The defaults are written to JSON and read back before the checks, so a name that is written
  // differently from how it is read fails here. These five defaults and the seven other names in
  // the table below cover all twelve names.
  const CrawlConfig defaults = read_both<CrawlConfig>(json::write_json(default_crawl_config()));
  EXPECT_EQ(enum_name(defaults.mode), "site");
  EXPECT_EQ(enum_name(defaults.robots), "respect");
  EXPECT_EQ(enum_name(defaults.render), "text_only");
  EXPECT_EQ(enum_name(defaults.performance_profile), "desktop");
  EXPECT_EQ(enum_name(defaults.cookies), "session");

  const struct {
    const char* text;
    bool (*holds)(const CrawlConfig&);
  } kCases[] = {
      {R"({"mode":"list"})", [](const CrawlConfig& c) { return c.mode == CrawlMode::list; }},
      {R"({"mode":{"list":null}})", [](const CrawlConfig& c) { return c.mode == CrawlMode::list; }},
      {R"({"mode":"\u0073ite"})", [](const CrawlConfig& c) { return c.mode == CrawlMode::site; }},
      {R"({"robots":"ignore"})",
       [](const CrawlConfig& c) { return c.robots == RobotsMode::ignore; }},
      {R"({"robots":"ignore_but_report"})",
       [](const CrawlConfig& c) { return c.robots == RobotsMode::ignore_but_report; }},
      {R"({"render":"java_script"})",
       [](const CrawlConfig& c) { return c.render == RenderMode::java_script; }},
      // A profile without rendering is accepted; it simply has no effect.
      {R"({"performance_profile":{"mobile":null},"render":"text_only"})",
       [](const CrawlConfig& c) {
         return c.performance_profile == PerformanceProfile::mobile &&
                c.render == RenderMode::text_only;
       }},
      {R"({"cookies":"persistent"})",
       [](const CrawlConfig& c) { return c.cookies == CookieMode::persistent; }},
      {R"({"cookies":{"none":null}})",
       [](const CrawlConfig& c) { return c.cookies == CookieMode::none; }},
  };
  for (const auto& c : kCases) {
    const CrawlConfig read = read_both<CrawlConfig>(c.text);
    EXPECT_TRUE(c.holds(read)) << c.text;
    // Whichever shape was read, the written form must lead back to an equal configuration.
    EXPECT_EQ(read_both<CrawlConfig>(json::write_json(read)), read) << c.text;
  }
  // The object shape is accepted on input only: {"none":null} comes back out as the plain string.
  // Searching for the key together with its value keeps a "none" elsewhere in the text from
  // satisfying the check.
  EXPECT_NE(json::write_json(read_both<CrawlConfig>(R"({"cookies":{"none":null}})"))
                .find(R"("cookies":"none")"),
            std::string::npos);
}

TEST(CrawlEnums, NamesMatchByteForByte) {
  EXPECT_EQ(*enum_from_name<RobotsMode>("ignore_but_report"), RobotsMode::ignore_but_report);
  // The wording depends on the number of names: two are joined by "or", three are listed after
  // "one of". The rejected name is quoted unchanged, so the leading space of " respect" stays
  // visible in the message.
  EXPECT_EQ(enum_from_name<CrawlMode>("Site").error(),
            "unknown variant `Site`, expected `site` or `list`");
  EXPECT_EQ(enum_from_name<RobotsMode>(" respect").error(),
            "unknown variant ` respect`, expected one of `respect`, `ignore`, `ignore_but_report`");
  EXPECT_EQ(enum_from_name<RenderMode>("js").error(),
            "unknown variant `js`, expected `text_only` or `java_script`");
  EXPECT_EQ(enum_from_name<PerformanceProfile>("MOBILE").error(),
            "unknown variant `MOBILE`, expected `desktop` or `mobile`");
  EXPECT_EQ(enum_from_name<CookieMode>("").error(),
            "unknown variant ``, expected one of `session`, `persistent`, `none`");
}

TEST(CrawlEnums, ReadingErrorsFromText) {
  // Columns count from 1 and an unknown name is reported at its closing quote: {"robots": takes 10
  // characters and "Respect" 9, hence column 19. In the one-key object the same holds for the key,
  // so "None" ends at column 18. A value of the wrong shape is reported at its first character, as
  // the 5 at column 12. With a second key the error stands at the end of the first null, column
  // 23, before the comma is consumed.
  expect_text_errors<CrawlConfig>({
      {R"({"robots":"Respect"})",
       "unknown variant `Respect`, expected one of `respect`, `ignore`, `ignore_but_report` at "
       "line 1 column 19"},
      {R"({"robots":"RESPECT"})",
       "unknown variant `RESPECT`, expected one of `respect`, `ignore`, `ignore_but_report` at "
       "line 1 column 19"},
      {R"({"robots":" respect"})",
       "unknown variant ` respect`, expected one of `respect`, `ignore`, `ignore_but_report` at "
       "line 1 column 20"},
      {R"({"robots":"ignore-report"})",
       "unknown variant `ignore-report`, expected one of `respect`, `ignore`, "
       "`ignore_but_report` at line 1 column 25"},
      {R"({"render":"js"})",
       "unknown variant `js`, expected `text_only` or `java_script` at line 1 column 14"},
      {R"({"mode":"text"})",
       "unknown variant `text`, expected `site` or `list` at line 1 column 14"},
      {R"({"performance_profile":"Mobile"})",
       "unknown variant `Mobile`, expected `desktop` or `mobile` at line 1 column 31"},
      {R"({"cookies":""})",
       "unknown variant ``, expected one of `session`, `persistent`, `none` at line 1 column 13"},
      {R"({"cookies":{"None":null}})",
       "unknown variant `None`, expected one of `session`, `persistent`, `none` at line 1 "
       "column 18"},
      // Shapes: a string or a one-key object whose value is null.
      {R"({"cookies":5})", "expected value at line 1 column 12"},
      {R"({"cookies":true})", "expected value at line 1 column 12"},
      {R"({"render":null})", "expected value at line 1 column 11"},
      {R"({"cookies":["none"]})", "expected value at line 1 column 12"},
      {R"({"cookies":{5:null}})", "key must be a string at line 1 column 13"},
      {R"({"cookies":{}})", "expected value at line 1 column 13"},
      {R"({"cookies":{"none" null}})", "expected `:` at line 1 column 20"},
      {R"({"cookies":{"none":1}})", "invalid type: integer `1`, expected unit at line 1 column 20"},
      {R"({"mode":{"list":1}})", "invalid type: integer `1`, expected unit at line 1 column 17"},
      {R"({"cookies":{"none":"x"}})",
       "invalid type: string \"x\", expected unit at line 1 column 22"},
      {R"({"cookies":{"none":nil}})", "expected ident at line 1 column 21"},
      {R"({"cookies":{"none":null,"session":null}})", "expected value at line 1 column 23"},
      {R"({"mode":{"site":null,"list":null}})", "expected value at line 1 column 20"},
      {R"({"cookies":{"none":null)", "EOF while parsing an object at line 1 column 23"},
      {R"({"cookies":{)", "EOF while parsing an object at line 1 column 12"},
      {R"({"cookies":{"none")", "EOF while parsing an object at line 1 column 18"},
      {R"({"cookies":{"none":)", "EOF while parsing a value at line 1 column 19"},
      {R"({"cookies":)", "EOF while parsing a value at line 1 column 11"},
  });
}

// The same mistakes in an already parsed value give messages without line and column, and some are
// worded differently. A number, null or array is named by its type instead of "expected value",
// and an object with no key or with two gets the single-key message. Broken JSON, such as a
// missing colon or an early end, has no rows here because it never becomes a value.
TEST(CrawlEnums, ReadingErrorsFromValues) {
  expect_value_errors<CrawlConfig>({
      {R"({"render":null})", "invalid type: null, expected string or map"},
      {R"({"cookies":true})", "invalid type: boolean `true`, expected string or map"},
      {R"({"cookies":5})", "invalid type: integer `5`, expected string or map"},
      {R"({"cookies":[]})", "invalid type: sequence, expected string or map"},
      {R"({"mode":{}})", "invalid value: map, expected map with a single key"},
      {R"({"mode":{"site":null,"list":null}})",
       "invalid value: map, expected map with a single key"},
      {R"({"mode":{"list":1}})", "invalid type: integer `1`, expected unit"},
      {R"({"render":"js"})", "unknown variant `js`, expected `text_only` or `java_script`"},
      {R"({"cookies":{"None":null}})",
       "unknown variant `None`, expected one of `session`, `persistent`, `none`"},
  });
}

}  // namespace
}  // namespace quarnel::core
