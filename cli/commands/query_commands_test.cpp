/*
 * Checks the filter catalogue and the search-result preview through whole command runs, in both
 * the text and the JSON form. The tests share one data directory, which works because these
 * commands are only asked to print: no test saves anything that another could see. Expected counts
 * and ids are written out, so a change to the catalogue has to be made here too.
 */
#include "cli/commands/query_commands.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/testing/cli_run.h"
#include "core/json/json.h"

namespace quarnel::cli {
namespace {

using testing::DataDir;

// Built on the first call and kept until the program ends, so the directory is set up once for all
// the tests here.
const DataDir& data() {
  static const DataDir dir;
  return dir;
}

// The ASSERT macros of gtest cannot be used in a function that returns a value, so a bad text is
// recorded with EXPECT and an empty array is handed back; the caller goes on without reading a
// value that is not there.
core::json::Array json_array(const std::string& text) {
  auto parsed = core::json::parse(text);
  EXPECT_TRUE(parsed.ok() && parsed->is_array()) << text;
  return parsed && parsed->is_array() ? parsed->as_array() : core::json::Array{};
}

TEST(FiltersCommand, TheWholeCatalogueByTab) {
  const auto all = data().run({"--json", "filters"});
  ASSERT_EQ(all.exit_code, 0) << all.err;
  const auto groups = json_array(all.out);
  // Stops the test on a wrong count, as indexes 0 and 29 are read below.
  ASSERT_EQ(groups.size(), 30u);
  std::size_t filters = 0;
  for (const auto& g : groups) filters += g.as_object().find("filters")->as_array().size();
  EXPECT_EQ(filters, 277u);
  EXPECT_EQ(groups[0].as_object().find("tab")->as_string(), "internal");
  EXPECT_EQ(groups[29].as_object().find("label")->as_string(), "Bot hits");
  const auto& html = groups[0].as_object().find("filters")->as_array()[0].as_object();
  EXPECT_EQ(html.find("id")->as_string(), "internal.html");
  EXPECT_TRUE(html.find("kind")->is_null());
  EXPECT_TRUE(html.find("impact")->is_null());
  EXPECT_FALSE(html.find("is_issue")->as_bool());

  const auto text = data().run({"filters"});
  EXPECT_TRUE(text.out.starts_with("Internal (--tab internal)\n"
                                   "  Filter id            Name        Kind  Impact\n"
                                   "  internal.html        HTML        view\n"))
      << text.out;
  EXPECT_NE(text.out.find("\n  security.http_urls "), std::string::npos);
  EXPECT_NE(text.out.find("HTTP URLs"), std::string::npos);
}

TEST(FiltersCommand, IssuesOnlyAndOneTab) {
  const auto issues = json_array(data().run({"--json", "filters", "--issues-only"}).out);
  EXPECT_EQ(issues.size(), 26u);
  for (const auto& g : issues) {
    const std::string& tab = g.as_object().find("tab")->as_string();
    // These four tabs hold no findings, so with --issues-only their whole groups are left out: 30
    // groups become 26.
    EXPECT_TRUE(tab != "internal" && tab != "external" && tab != "custom_extraction" && tab != "custom_js");
    for (const auto& f : g.as_object().find("filters")->as_array()) {
      EXPECT_TRUE(f.as_object().find("kind")->is_string());
      EXPECT_TRUE(f.as_object().find("impact")->is_string());
    }
  }
  const auto none = data().run({"filters", "--tab", "internal", "--issues-only"});
  EXPECT_EQ(none.exit_code, 0);
  // A tab without findings is an empty answer, not an error: no text at all, or an empty array in
  // JSON.
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(data().run({"--json", "filters", "--tab", "internal", "--issues-only"}).out, "[]\n");
  // Spaces around the name and its letter case do not matter, and the last check of this group
  // shows a hyphen taken for the underscore of response_codes.
  const auto links = data().run({"filters", "--tab", " Links "});
  EXPECT_TRUE(links.out.starts_with("Links (--tab links)\n")) << links.out;
  EXPECT_EQ(data().run({"filters", "--tab", "response-codes"}).exit_code, 0);

  const auto unknown = data().run({"filters", "--tab", "nope"});
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_EQ(unknown.out, "");
  EXPECT_TRUE(unknown.err.starts_with("error: unknown tab 'nope'. Tabs: internal, external, security, "
                                      "response_codes, url,"))
      << unknown.err;
  EXPECT_TRUE(unknown.err.ends_with(", custom_extraction, custom_js, logs\n")) << unknown.err;
}

TEST(SerpCommand, WidthsAndTruncation) {
  const auto fits = data().run({"serp", "A short title", "A short description"});
  ASSERT_EQ(fits.exit_code, 0) << fits.err;
  EXPECT_TRUE(fits.out.starts_with("www.example.com\nA short title\nA short description\n\ntitle        "))
      << fits.out;
  EXPECT_EQ(fits.out.find("truncated"), std::string::npos);

  std::string long_title;
  // Twelve times 22 characters make 264, far too wide for a title.
  for (int i = 0; i < 12; ++i) long_title += "Long words in a title ";
  const auto cut = data().run({"serp", long_title, "d", "--url", "https://shop.example/a/b"});
  std::istringstream lines(cut.out);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  // Address, title, description, a blank line, then one width line each for title and description.
  ASSERT_EQ(got.size(), 6u) << cut.out;
  EXPECT_EQ(got[0], "shop.example \u203a a \u203a b");
  EXPECT_TRUE(got[1].ends_with("\u2026")) << got[1];
  EXPECT_LT(got[1].size(), long_title.size());
  EXPECT_TRUE(got[4].ends_with(" px  (truncated)")) << got[4];
  EXPECT_TRUE(got[5].ends_with(" px")) << got[5];

  const auto json = data().run({"--json", "serp", "t", "d"});
  auto parsed = core::json::parse(json.out);
  ASSERT_TRUE(parsed.ok() && parsed->is_object()) << json.out;
  std::vector<std::string> keys;
  for (const auto& m : parsed->as_object()) keys.push_back(m.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"title", "title_truncated", "title_px", "description",
                                            "description_truncated", "description_px",
                                            "display_url"}));
}

}  // namespace
}  // namespace quarnel::cli
