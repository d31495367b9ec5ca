/*
 * Pins how the settings record is read and written and how exclude patterns match. The record
 * tests feed JSON text to read_settings and tell three outcomes apart: a plain read, a refused
 * text, and a read in which one value is set aside while the rest stands. Some then write the
 * record again, to show that what was set aside survives a save. The pattern tests compile
 * patterns alone or through a filter and check matches, order and error wording.
 */
#include "service/settings/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <re2/re2.h>

#include "service/crawls/issue_exclude.h"
#include "service/service_testing.h"

namespace quarnel::service {
namespace {

TEST(SettingsRecord, DefaultsWriteEveryKeyInOrderWithNulls) {
  Settings s;
  // Only data_dir is set, so everything else in the text comes from the defaults; a changed
  // default, key name or key order fails here until the testdata file changes too.
  s.data_dir = "/data";
  auto text = write_settings(s);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, testing::slurp(std::string(QUARNEL_SOURCE_DIR) + "/service/settings/testdata/default_settings.json"));
  auto back = read_settings(*text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, s);
}

TEST(SettingsRecord, ReadsLeniently) {
  struct Case {
    std::string text;
    std::function<bool(const Settings&)> check;
  };
  const Case cases[] = {
      {"{}", [](const Settings& s) { return s == Settings{}; }},
      // Keys a newer version wrote are kept, as they were, for the next save.
      {R"({"future_key": [1, {"x": 2}], "other": null})",
       [](const Settings& s) {
         // The unknown keys are emptied on a copy so that the rest can be compared with the
         // defaults; the keys themselves are then compared as serialized text, which also fixes
         // their order.
         Settings bare = s;
         bare.unknown_keys = {};
         return bare == Settings{} &&
                core::json::serialize(core::json::Value(s.unknown_keys)) == R"({"future_key":[1,{"x":2}],"other":null})";
       }},
      {R"({"mcp": {}, "cli": {}})",
       [](const Settings& s) { return s.mcp == McpSettings{} && !s.cli.enabled && s.mcp.port == 8765; }},
      {R"({"mcp": {"port": 1024}})", [](const Settings& s) { return s.mcp.port == 1024; }},
      {R"({"theme": {"custom": "/t.json"}})",
       [](const Settings& s) { return std::get<std::string>(s.theme) == "/t.json"; }},
      {R"({"theme": "light", "chromium_dir": null})",
       [](const Settings& s) { return s.theme.index() == 0 && !s.chromium_dir; }},
      {" \t\n{}\n ", [](const Settings& s) { return s == Settings{}; }},
  };
  for (const Case& c : cases) {
    auto read = read_settings(c.text);
    // An assertion rather than an expectation, since the next line dereferences the result.
    ASSERT_TRUE(read) << c.text << ": " << read.error();
    EXPECT_TRUE(c.check(*read)) << c.text;
  }
}

// Unlike a value of the wrong shape, these faults leave no record at all. A single stray character
// after a complete {} is enough for an error.
TEST(SettingsRecord, InvalidTextsAreRefusedWhole) {
  const std::string cases[] = {
      "\xEF\xBB\xBF{}",                       // byte-order mark
      "{\"language\": \"\xff\"}",             // not UTF-8
      R"({"theme": "dark", "theme": "light"})",  // repeated key
      R"({} x)",
  };
  for (const std::string& text : cases) EXPECT_FALSE(read_settings(text)) << text;
}

// A value this version cannot read (a newer version's word, a shape it gave
// a field) costs only that field: it takes its default, and the value is
// named and kept for the next save.
TEST(SettingsRecord, AFullPathOrACommandTheSystemFindsIsRead) {
  auto read = read_settings(R"({"chromium_dir": "/opt/chrome", "cli_path": "quarnel-cli"})");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->chromium_dir, "/opt/chrome");
  EXPECT_EQ(read->cli_path, "quarnel-cli");
  EXPECT_TRUE(read->kept_fields.empty());
  // A bare word, which cli_path accepts as a command, is refused for chromium_dir: the field reads
  // as empty and the value goes to kept_fields with its reason.
  auto relative = read_settings(R"({"chromium_dir": "rel-chrome"})");
  ASSERT_TRUE(relative);
  EXPECT_EQ(relative->chromium_dir, std::nullopt) << "the default folder stands in";
  ASSERT_EQ(relative->kept_fields.size(), 1u);
  EXPECT_EQ(relative->kept_fields[0].reason,
            "\"rel-chrome\" is not a full path, which would mean another folder to each program; set it again with "
            "its full path");
}

// Each text spoils one field and also carries a language. Reading "de" shows that the damage did
// not spread, and the single kept entry names the field that was spoilt.
TEST(SettingsRecord, AValueThatDoesNotReadIsKeptInItsField) {
  const struct {
    std::string text;
    std::string field;
  } cases[] = {
      {R"({"mcp": {"port": 70000}, "language": "de"})", "mcp.port"},
      {R"({"mcp": {"port": -1}, "language": "de"})", "mcp.port"},
      {R"({"theme": "custom", "language": "de"})", "theme"},
      {R"({"theme": "HighContrast", "language": "de"})", "theme"},
      {R"({"recent_crawls": null, "language": "de"})", "recent_crawls"},
      {R"({"schedules": {"id": "a"}, "language": "de"})", "schedules"},
      // A folder or a program kept relative would mean another place to
      // each program that reads it.
      {R"({"chromium_dir": "rel-chrome", "language": "de"})", "chromium_dir"},
      {R"({"chromium_dir": "~/chrome", "language": "de"})", "chromium_dir"},
      {R"({"cli_path": "bin/quarnel-cli", "language": "de"})", "cli_path"},
      // A port outside the one rule of every path (mcp_port.h).
      {R"({"mcp": {"port": 0}, "language": "de"})", "mcp.port"},
      {R"({"mcp": {"port": 80}, "language": "de"})", "mcp.port"},
  };
  for (const auto& c : cases) {
    auto read = read_settings(c.text);
    ASSERT_TRUE(read) << c.text << ": " << read.error();
    EXPECT_EQ(read->language, "de") << c.text;
    ASSERT_EQ(read->kept_fields.size(), 1u) << c.text;
    EXPECT_EQ(read->kept_fields[0].path, c.field) << c.text;
    // Written back as it was, in its place.
    const auto at = [&](const core::json::Value& doc) {
      // Walks the dotted path one key at a time. For "mcp.port" the first dot is at 3, so "mcp" is
      // looked up; from becomes 4, no further dot is found, and "port" is the last step. A key
      // that is not there makes v null and ends the loop.
      const core::json::Value* v = &doc;
      for (std::size_t from = 0; v && v->is_object();) {
        const std::size_t dot = c.field.find('.', from);
        v = v->as_object().find(c.field.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
        if (dot == std::string::npos) break;
        from = dot + 1;
      }
      return v ? *v : core::json::Value();
    };
    // The record is written, parsed again and compared with the input at the same path: a port of
    // 70000 must come back as 70000 although the field in memory holds something else.
    EXPECT_EQ(at(core::json::parse(core::json::write_json_file(*read).value()).value()), at(core::json::parse(c.text).value()))
        << c.text;
  }
  // Every whole number outside the port rule is told by the rule, one past
  // 65535 as one below 1024; the default is listened on.
  for (const std::uint64_t port : {0ull, 80ull, 1023ull, 65536ull, 70000ull, 18446744073709551615ull}) {
    // The number is pasted in as text and must be repeated whole in the reason, however large. Cut
    // to 16 bits, 65536 would be reported as 0.
    auto read = read_settings(R"({"mcp": {"port": )" + std::to_string(port) + "}}");
    ASSERT_TRUE(read) << port;
    ASSERT_EQ(read->kept_fields.size(), 1u) << port;
    EXPECT_EQ(read->kept_fields[0].reason, "MCP port must be between 1024 and 65535 (got " + std::to_string(port) + ")");
    EXPECT_EQ(read->mcp.port, McpSettings{}.port);
  }
}

// A kept value deep in a schedule is named by every step to it, the
// action's kind among them.
TEST(SettingsRecord, AKeptValueInAScheduleIsNamedByItsWholePath) {
  // The head leaves the array and the schedule object open; each case adds its action, and the
  // closing brackets follow in the loop.
  const std::string head = R"({"schedules": [{"id": "a", "name": "n", "spec": {"daily": {"time": "04:00"}}, )";
  const struct {
    std::string action;
    std::string path;
  } cases[] = {
      {R"("action": {"mirror": {"urls": ["https://a.test/"], "wait": "long"}})", "schedules[0].action.mirror.wait"},
      {R"("action": {"crawl": {"config": {"threads": "many"}}})", "schedules[0].action.crawl.config.threads"},
      {R"("action": {"crawl": {"name": 7}})", "schedules[0].action.crawl.name"},
  };
  for (const auto& c : cases) {
    auto read = read_settings(head + c.action + "}]}");
    ASSERT_TRUE(read) << c.action << ": " << read.error();
    // The schedule stays in the list: only the ill-typed value inside its action is set aside.
    ASSERT_EQ(read->schedules.size(), 1u) << c.action;
    ASSERT_EQ(read->kept_fields.size(), 1u) << c.action;
    EXPECT_EQ(read->kept_fields[0].path, c.path) << c.action;
  }
}

// One schedule that does not read spoils neither the file nor the other
// schedules: it is kept aside, as written, with the reader's reason.
TEST(SettingsRecord, AScheduleThatDoesNotReadIsKeptAside) {
  // Schedule "a" has no action and stands first, so "b" is reached only if reading goes on past
  // the one that failed.
  auto read = read_settings(R"({"language": "de", "schedules": [{"id": "a", "name": "n", "spec": {"daily": {"time": "03:00"}}},)"
                            R"( {"id": "b", "name": "n", "spec": {"daily": {"time": "04:00"}}, "action": {"crawl": {}}}]})");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->language, "de");
  ASSERT_EQ(read->schedules.size(), 1u);
  EXPECT_EQ(read->schedules[0].id, "b");
  ASSERT_EQ(read->unread_schedules.size(), 1u);
  EXPECT_EQ(read->unread_schedules[0].reason, "missing field `action`");
  auto written = write_settings(*read);
  ASSERT_TRUE(written);
  // The second round trip shows that the schedule set aside is written out too; were it dropped on
  // saving, the list would come back empty here.
  auto again = read_settings(*written);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->unread_schedules, read->unread_schedules);
  EXPECT_EQ(again->schedules, read->schedules);
}

TEST(SettingsRecord, PathsThatAreNotUtf8CannotBeWritten) {
  Settings s;
  // The byte 0xff occurs in no valid UTF-8 text, so the path has no faithful form in JSON, and the
  // write fails instead of storing an altered one.
  s.chromium_dir = std::string("/opt/\xff");
  auto text = write_settings(s);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().kind, ServiceErrorKind::InvalidInput);
  EXPECT_EQ(text.error().message, "json: path contains invalid UTF-8 characters");
}

TEST(SettingsRecord, RecentCrawlsStayUniqueNewestFirstAndCapped) {
  Settings s;
  // Paths 0 to 20 make 21 entries, one over the cap of 20, so the oldest, 0, falls out: 20 is left
  // at the front and 1 at the back.
  for (int i = 0; i < 21; ++i) s.add_recent_crawl("/c/" + std::to_string(i) + ".quarnel");
  ASSERT_EQ(s.recent_crawls.size(), 20u);
  EXPECT_EQ(s.recent_crawls.front(), "/c/20.quarnel");
  EXPECT_EQ(s.recent_crawls.back(), "/c/1.quarnel");
  s.add_recent_crawl("/c//5.quarnel");  // the same path, spelt otherwise
  EXPECT_EQ(s.recent_crawls.size(), 20u);
  EXPECT_EQ(s.recent_crawls.front(), "/c//5.quarnel");
  // The size would be 20 through the cap even if both spellings stayed. The absence of the old
  // spelling is what proves that the two were taken for one path.
  EXPECT_EQ(std::count(s.recent_crawls.begin(), s.recent_crawls.end(), "/c/5.quarnel"), 0);
}

// A pattern is either a wildcard or a regex, and the cases mark the border. Read as a regex,
// "/shop?" would make the p optional and match both shop addresses; as a wildcard its ? needs one
// more character, so only "/shopX" is excluded.
TEST(ExcludePatterns, WildcardsRegexesAndFailures) {
  struct Case {
    std::string pattern;
    std::string url;
    bool excluded;
  };
  const Case cases[] = {
      {"/wp-login.php", "https://s.test/wp-loginXphp", true},  // a regex: the dot is any character
      {"*.pdf", "https://s.test/a.pdf?x=1", true},
      {"*.pdf", "https://s.test/apdf", false},              // a wildcard: the dot is literal
      {"^https://s\\.test/$", "https://s.test/", true},
      {"^https://s\\.test/$", "https://s.test/a", false},
      {"/a*b+", "https://s.test/aaabb", true},               // * and + make it a regex
      {"/shop?", "https://s.test/shopX", true},               // ? wildcard
      {"/shop?", "https://s.test/shop", false},
  };
  for (const Case& c : cases) {
    // Each pattern gets a filter of its own, so a match can come from no other pattern.
    auto filter = issue_exclude_filter({c.pattern});
    ASSERT_TRUE(filter) << c.pattern;
    EXPECT_EQ(filter->matches(c.url), c.excluded) << c.pattern << " on " << c.url;
  }
  // Compiled alone, a pattern of white space is an error, whereas the merging filter tested below
  // skips blanks without complaint.
  auto blank = compile_exclude_pattern("  \t");
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().message, "empty exclude pattern");
  auto bracket = compile_exclude_pattern("/a[b");
  ASSERT_FALSE(bracket);
  EXPECT_EQ(bracket.error().kind, ServiceErrorKind::InvalidInput);
  EXPECT_THAT(bracket.error().message, ::testing::StartsWith("invalid pattern: missing ]"));
}

TEST(ExcludePatterns, MergeKeepsOrderDropsRepeatsAndBlanks) {
  // "/wp-admin/" stands in both lists and is kept once, at its first place; the blanks " " and ""
  // disappear.
  auto merged = issue_exclude_filter({"/wp-admin/", " "}, std::vector<std::string>{"/wp-admin/", "/x", ""});
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->patterns(), (std::vector<std::string>{"/wp-admin/", "/x"}));
  // Skipping is for blanks only: one malformed pattern fails the whole filter, even behind a good
  // one, and the message ends with the pattern so that the user can find it.
  auto bad = issue_exclude_filter({}, std::vector<std::string>{"/ok/", "(x"});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, ServiceErrorKind::InvalidInput);
  EXPECT_EQ(bad.error().message, "invalid pattern: missing ): (x");
}

}  // namespace
}  // namespace quarnel::service
