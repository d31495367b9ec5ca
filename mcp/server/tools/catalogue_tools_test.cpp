#include <gtest/gtest.h>

#include "core/config/redact.h"
#include "mcp/server/tools/tool_fixture.h"

namespace quarnel::mcp {
namespace {

namespace fs = std::filesystem;
namespace json = core::json;
using testing::ToolSite;

TEST(CrawlCatalogueTools, ListOpenAndDelete) {
  ToolSite f;
  const std::string first = f.finished_crawl();
  const std::string second = f.finished_crawl();
  auto listed = f.call("list_crawls");
  ASSERT_FALSE(listed.error) << listed.text;
  EXPECT_EQ(listed["total"].as_unsigned(), 2u);
  const auto& entry = listed["crawls"].as_array().at(0).as_object();
  std::vector<std::string> keys;
  for (const auto& m : entry.members()) keys.push_back(m.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"crawl_id", "name", "open", "state", "pages", "start_url", "created",
                                            "path", "size_bytes"}));
  EXPECT_EQ(f.call("list_crawls", {{"limit", 0}})["returned"].as_unsigned(), 1u);

  // A closed file has no id; opened again it has one and its findings' counts.
  auto path = f.run(f.service.close_crawl(first));
  ASSERT_TRUE(path);
  const auto after_close = f.call("list_crawls");
  for (const auto& e : after_close["crawls"].as_array()) {
    if (e.as_object().find("path")->as_string() == path->string()) EXPECT_FALSE(e.as_object().contains("crawl_id"));
  }
  auto opened = f.call("open_crawl", {{"path", path->string()}});
  ASSERT_FALSE(opened.error) << opened.text;
  EXPECT_EQ(opened["state"].as_string(), "finished");
  EXPECT_EQ(opened.answer.as_object().members().back().key, "issue_counts");
  EXPECT_EQ(f.call("open_crawl", {{"path", path->string()}})["crawl_id"], opened["crawl_id"]);
  EXPECT_TRUE(f.call("open_crawl", {{"path", " nowhere.quarnel"}}).text.starts_with("not found:  nowhere.quarnel does not exist."));

  EXPECT_EQ(f.call("delete_crawl", {{"crawl_id", "nope"}}).text,
            "deleting a crawl cannot be undone: call again with confirm=true if you are sure");
  EXPECT_EQ(f.call("delete_crawl", {{"confirm", true}}).text, "give `crawl_id` or `path`");
  // By path only files of the crawls folder or of open crawls.
  const std::string outside = f.hand_crawl(f.dir / "elsewhere" / "kept.quarnel", {"https://s.test/"});
  ASSERT_TRUE(f.run(f.service.close_crawl(outside)));
  auto refused = f.call("delete_crawl", {{"confirm", true}, {"path", (f.dir / "elsewhere" / "kept.quarnel").string()}});
  EXPECT_TRUE(refused.text.starts_with("invalid input: ")) << refused.text;
  EXPECT_TRUE(fs::exists(f.dir / "elsewhere" / "kept.quarnel"));

  auto deleted = f.call("delete_crawl", {{"confirm", true}, {"crawl_id", " " + second}, {"path", "/ignored"}});
  EXPECT_EQ(deleted.text, R"({"deleted":true})");
  EXPECT_TRUE(f.call("crawl_status", {{"crawl_id", second}}).text.starts_with("not found:"));
  auto by_path = f.call("delete_crawl", {{"confirm", true}, {"path", path->string()}});
  EXPECT_EQ(by_path.text, R"({"deleted":true})");
  EXPECT_EQ(f.call("list_crawls")["total"].as_unsigned(), 0u);
}

TEST(ConfigTools, ProfilesMergeAndSecretsStayMasked) {
  ToolSite f;
  auto none = f.call("get_config");
  ASSERT_FALSE(none.error) << none.text;
  EXPECT_TRUE(none["default_profile"].is_null());
  EXPECT_FALSE(none["profiles"].as_array().empty());

  auto saved = f.call("set_config", {{"profile", "Mine"}, {"config", json::Object{{"max_urls", 500}}}});
  EXPECT_EQ(saved.text, R"({"saved":"Mine","changed_fields":["max_urls"]})");
  auto more = f.call("set_config", {{"profile", "Mine"}, {"config", json::Object{{"threads", 3}}}});
  ASSERT_FALSE(more.error) << more.text;
  auto shown = f.call("get_config", {{"profile", "Mine"}, {"crawl_id", "ignored"}});
  ASSERT_FALSE(shown.error) << shown.text;
  const auto& config = shown["config"].as_object();
  EXPECT_EQ(config.find("max_urls")->as_unsigned(), 500u);  // kept from the first call
  EXPECT_EQ(config.find("threads")->as_unsigned(), 3u);
  EXPECT_FALSE(config.contains("max_depth"));  // null members are left out
  auto replaced = f.call("set_config", {{"profile", "Mine"}, {"config", json::Object{}}, {"replace", true}});
  EXPECT_EQ(replaced.text, R"({"saved":"Mine","changed_fields":[]})");
  EXPECT_FALSE(f.call("get_config", {{"profile", "Mine"}})["config"].as_object().contains("max_urls"));

  auto unknown = f.call("set_config", {{"profile", "Mine"}, {"config", json::Object{{"Threads", 3}}}});
  EXPECT_TRUE(unknown.text.starts_with("unknown CrawlConfig field(s): Threads. Valid fields: ")) << unknown.text;

  // A stored secret is shown masked, and the mask sent back keeps it.
  core::CrawlConfig secret;
  secret.headers = {{"Authorization", "Bearer abc"}};
  const json::Value headers = *core::crawl_config_to_object(secret).find("headers");
  ASSERT_FALSE(f.call("set_config", {{"profile", "Keys"}, {"config", json::Object{{"headers", headers}}}}).error);
  auto masked = f.call("get_config", {{"profile", "Keys"}});
  const json::Value shown_headers = *masked["config"].as_object().find("headers");
  EXPECT_EQ(json::serialize(shown_headers).find("Bearer abc"), std::string::npos);
  EXPECT_NE(json::serialize(shown_headers).find(std::string(core::kSecretMask)), std::string::npos);
  ASSERT_FALSE(f.call("set_config", {{"profile", "Keys"}, {"config", json::Object{{"headers", shown_headers}}}}).error);
  EXPECT_EQ(f.service.load_profile("Keys")->headers, secret.headers);

  EXPECT_TRUE(f.call("list_plugins")["plugins"].is_array());
  auto browser = f.call("chromium_status");
  ASSERT_FALSE(browser.error) << browser.text;
  EXPECT_TRUE(browser["installed"].is_bool());
}

TEST(IssueTools, FiltersIssuesAndPagesOfFindingRows) {
  ToolSite f;
  const std::string detail(401, 'd');
  const std::string id =
      f.hand_crawl(f.dir / "found.quarnel", {"https://s.test/", "https://s.test/a", "https://s.test/b"},
                   {{"page_titles.missing", "https://s.test/a", "first"},
                    {"page_titles.missing", "https://s.test/a", "second"},
                    {"page_titles.missing", "https://s.test/b", detail},
                    {"h1.missing", "https://s.test/", std::nullopt}});

  auto catalogue = f.call("list_filters");
  ASSERT_FALSE(catalogue.error) << catalogue.text;
  std::size_t filters = 0, issues = 0;
  for (const auto& tab : catalogue["tabs"].as_array()) {
    EXPECT_EQ(tab.as_object().members().front().key, "filters");
    for (const auto& filter : tab.as_object().find("filters")->as_array()) {
      ++filters;
      issues += filter.as_object().find("issue")->as_bool();
    }
  }
  EXPECT_EQ(catalogue["tabs"].as_array().size(), 30u);
  EXPECT_EQ(filters, 276u);
  EXPECT_EQ(issues, 207u);
  EXPECT_EQ(f.call("list_filters", {{"tab", " page_titles "}})["tabs"].as_array().size(), 1u);
  EXPECT_TRUE(f.call("list_filters", {{"tab", "plugins"}}).text.starts_with("invalid tab 'plugins'. Valid values: internal, external"));
  auto live = f.call("list_filters", {{"crawl_id", id}, {"tab", "page_titles"}});
  ASSERT_FALSE(live.error) << live.text;
  for (const auto& filter : live["tabs"].as_array().at(0).as_object().find("filters")->as_array()) {
    EXPECT_GT(filter.as_object().find("count")->as_unsigned(), 0u);
  }

  auto listed = f.call("list_issues", {{"crawl_id", " " + id}, {"limit", 0}});
  ASSERT_FALSE(listed.error) << listed.text;
  EXPECT_EQ(listed["returned"].as_unsigned(), 1u);
  EXPECT_EQ(listed["issues"].as_array().at(0).as_object().find("id")->as_string(), "page_titles.missing");

  // Two URLs, three rows: pages count rows while `total` counts URLs.
  auto first = f.call("get_issue_urls", {{"crawl_id", id}, {"issue_id", " page_titles.missing "}, {"limit", 2}});
  ASSERT_FALSE(first.error) << first.text;
  EXPECT_EQ(first["total"].as_unsigned(), 2u);
  EXPECT_EQ(first["returned"].as_unsigned(), 2u);
  EXPECT_EQ(first["next_offset"].as_unsigned(), 2u);
  EXPECT_FALSE(first["description"].as_string().empty());
  auto second = f.call("get_issue_urls", {{"crawl_id", id}, {"issue_id", "page_titles.missing"}, {"offset", 2}});
  EXPECT_EQ(second["returned"].as_unsigned(), 1u);
  EXPECT_FALSE(second.has("next_offset"));
  // Rows by URL, then detail.
  EXPECT_EQ(first["urls"].as_array()[1].as_object().find("detail")->as_string(), "second");
  EXPECT_EQ(second["urls"].as_array()[0].as_object().find("detail")->as_string(), std::string(400, 'd') + "\u2026");
  auto bare = f.call("get_issue_urls", {{"crawl_id", id}, {"issue_id", "h1.missing"}});
  EXPECT_EQ(json::serialize(bare["urls"]), R"([{"url":"https://s.test/"}])");
  auto unknown = f.call("get_issue_urls", {{"crawl_id", id}, {"issue_id", "no.such"}});
  EXPECT_EQ(unknown.text, R"({"crawl_id":")" + id + R"(","issue_id":"no.such","total":0,"offset":0,"returned":0,"urls":[]})");
}

// Shares are of the internal HTML pages, and `total_urls` says so, though
// the crawl also holds style sheets and images.
TEST(IssueTools, TotalUrlsIsTheBaseOfTheShares) {
  ToolSite f;
  const std::string id = f.finished_crawl();
  auto listed = f.call("list_issues", {{"crawl_id", id}});
  ASSERT_FALSE(listed.error) << listed.text;
  auto live = f.call("list_filters", {{"crawl_id", id}, {"tab", "internal"}});
  std::uint64_t html = 0;
  for (const auto& filter : live["tabs"].as_array().at(0).as_object().find("filters")->as_array()) {
    if (filter.as_object().find("id")->as_string() == "internal.html") html = filter.as_object().find("count")->as_unsigned();
  }
  EXPECT_EQ(listed["total_urls"].as_unsigned(), html);
  EXPECT_LT(html, f.call("crawl_status", {{"crawl_id", id}})["crawled"].as_unsigned());
  for (const auto& issue : listed["issues"].as_array()) {
    const auto& entry = issue.as_object();
    EXPECT_NEAR(entry.find("percent")->to_float(), 100.0 * entry.find("urls")->as_unsigned() / html, 0.05)
        << entry.find("id")->as_string();
  }
}

TEST(AcceptedTools, AcceptListAndTakeBack) {
  ToolSite f;
  const std::string id = f.hand_crawl(f.dir / "acc.quarnel", {"https://s.test/", "https://s.test/a"},
                                      {{"page_titles.missing", "https://s.test/a", std::nullopt}});
  EXPECT_TRUE(f.call("accept_finding", {{"crawl_id", "not-open"}, {"issue_id", "internal.html"}})
                  .text.starts_with("invalid input: 'internal.html' is not a finding id"));
  auto accepted = f.call("accept_finding", {{"crawl_id", " " + id + " "}, {"issue_id", "page_titles.missing"}});
  EXPECT_EQ(accepted.text, R"({"crawl_id":")" + id + R"(","accepted":"page_titles.missing","url":null})");
  auto listed = f.call("list_accepted", {{"crawl_id", id}});
  ASSERT_EQ(listed["accepted"].as_array().size(), 1u);
  EXPECT_TRUE(listed["accepted"].as_array()[0].as_object().find("url")->is_null());
  EXPECT_EQ(f.call("unaccept_finding", {{"crawl_id", id}, {"issue_id", "page_titles.missing"}})["restored"].as_bool(), true);
  auto again = f.call("unaccept_finding", {{"crawl_id", id}, {"issue_id", "page_titles.missing"}});
  EXPECT_EQ(again.text, R"({"crawl_id":")" + id + R"(","restored":false,"issue_id":"page_titles.missing","url":null})");
}

}  // namespace
}  // namespace quarnel::mcp
