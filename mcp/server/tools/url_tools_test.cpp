#include <gtest/gtest.h>

#include "core/config/crawl_config.h"
#include "mcp/server/tools/tool_fixture.h"

namespace quarnel::mcp {
namespace {

namespace json = core::json;
using testing::ToolSite;

std::uint64_t outlinks_total(const testing::ToolResult& details) {
  return details["outlinks"].as_object().find("total")->as_unsigned();
}

TEST(UrlDetailTools, OneBoundedAnswerPerUrl) {
  ToolSite f(30);
  const std::string id = f.finished_crawl();
  const std::string home = f.server.url("/");
  auto details = f.call("get_url_details", {{"crawl_id", id}, {"url", " " + home}});
  ASSERT_FALSE(details.error) << details.text;
  EXPECT_EQ(details["url"].as_string(), " " + home);  // echoed as given
  std::vector<std::string> keys;
  for (const auto& m : details.answer.as_object().members()) keys.push_back(m.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"crawl_id", "url", "row", "record", "page_links_in_record", "issues",
                                            "imported", "inlinks", "outlinks", "plugin_columns"}));
  // Counted while the links themselves stay out of the record.
  EXPECT_EQ(details["page_links_in_record"].as_unsigned(), outlinks_total(details));
  EXPECT_GT(details["page_links_in_record"].as_unsigned(), 10u);
  EXPECT_TRUE(details["record"].as_object().find("data")->as_object().find("links")->as_array().empty());
  const auto& outlinks = details["outlinks"].as_object();
  EXPECT_EQ(outlinks.find("sample")->as_array().size(), 10u);
  EXPECT_GT(outlinks.find("total")->as_unsigned(), 10u);
  const auto& fetch = details["record"].as_object().find("fetch")->as_object();
  EXPECT_TRUE(fetch.find("body")->as_array().empty());
  EXPECT_FALSE(fetch.contains("rendered_html"));
  EXPECT_TRUE(f.call("get_url_details", {{"crawl_id", id}, {"url", home}, {"link_sample", 0}})["outlinks"]
                  .as_object()
                  .find("sample")
                  ->as_array()
                  .empty());
  EXPECT_TRUE(f.call("get_url_details", {{"crawl_id", id}, {"url", home + "nope"}})
                  .text.starts_with("not found: " + home + "nope is not in this crawl."));

  auto out = f.call("get_outlinks", {{"crawl_id", id}, {"url", home}, {"limit", 3}});
  ASSERT_FALSE(out.error) << out.text;
  EXPECT_EQ(out["direction"].as_string(), "out");
  EXPECT_EQ(out["returned"].as_unsigned(), 3u);
  EXPECT_EQ(out["next_offset"].as_unsigned(), 3u);
  const std::uint64_t total = out["total"].as_unsigned();
  auto last = f.call("get_outlinks", {{"crawl_id", id}, {"url", home}, {"offset", total - 1}});
  EXPECT_EQ(last["returned"].as_unsigned(), 1u);
  EXPECT_TRUE(last["next_offset"].is_null());  // kept as null: the answer is not trimmed
  auto unknown = f.call("get_inlinks", {{"crawl_id", id}, {"url", "https://elsewhere.test/"}});
  EXPECT_EQ(unknown.text, R"({"crawl_id":")" + id +
                              R"(","url":"https://elsewhere.test/","direction":"in","total":0,"offset":0,"returned":0,)"
                              R"("next_offset":null,"links":[]})");
}

TEST(UrlDetailTools, RecordArraysAreCappedWithTheirCountAndTextsCut) {
  ToolSite f;
  auto page = [](std::size_t headings, const std::string& title, std::string_view links) {
    std::string body = "<html><head><title>" + title + "</title></head><body><h1>Top</h1>";
    for (std::size_t i = 0; i < headings; ++i) body += "<h2>Part " + std::to_string(i) + "</h2>";
    return body + std::string(links) + "</body></html>";
  };
  const std::string title(501, 't');
  f.server.serve("/thirty.html", quarnel::testing::Response::html(page(30, title, "<a href=\"/twenty-five.html\"></a>")));
  f.server.serve("/twenty-five.html", quarnel::testing::Response::html(page(25, "Short", "")));
  const std::string thirty = f.server.url("/thirty.html");
  const std::string twenty_five = f.server.url("/twenty-five.html");
  auto started = f.call("start_crawl", {{"urls", json::Array{thirty, twenty_five}}, {"mode", "list"}});
  ASSERT_FALSE(started.error) << started.text;
  const std::string id = started["crawl_id"].as_string();
  ASSERT_TRUE(f.run(f.service.wait_for_crawl(id)));

  auto details = f.call("get_url_details", {{"crawl_id", id}, {"url", thirty}});
  ASSERT_FALSE(details.error) << details.text;
  const auto& data = details["record"].as_object().find("data")->as_object();
  EXPECT_EQ(data.find("h2")->as_array().size(), 25u);
  EXPECT_EQ(data.members().back().key, "h2_total");
  EXPECT_EQ(data.find("h2_total")->as_unsigned(), 30u);
  EXPECT_EQ(data.find("titles")->as_array().at(0).as_string(), std::string(500, 't') + "\u2026");
  EXPECT_EQ(details["row"].as_object().find("title")->as_string(), std::string(500, 't') + "\u2026");

  auto exact = f.call("get_url_details", {{"crawl_id", id}, {"url", twenty_five}});
  ASSERT_FALSE(exact.error) << exact.text;
  const auto& exact_data = exact["record"].as_object().find("data")->as_object();
  EXPECT_EQ(exact_data.find("h2")->as_array().size(), 25u);
  EXPECT_FALSE(exact_data.contains("h2_total"));
  EXPECT_EQ(exact["page_links_in_record"].as_unsigned(), 0u);  // it links nowhere
  EXPECT_EQ(details["page_links_in_record"].as_unsigned(), 1u);
  // The link into it has an empty anchor, which stays, and no alt text.
  const auto& sample = exact["inlinks"].as_object().find("sample")->as_array();
  ASSERT_FALSE(sample.empty());
  EXPECT_EQ(sample[0].as_object().find("anchor")->as_string(), "");
  EXPECT_FALSE(sample[0].as_object().contains("alt"));
}

// The inlinks listed are those the page's inlinks figure counts: its own
// canonical and hreflang tags are no inlinks of it.
TEST(UrlDetailTools, InlinksListedAreTheInlinksCounted) {
  ToolSite f;
  f.server.serve("/", quarnel::testing::Response::html("<html><title>Home</title><a href=\"/c.html\">c</a></html>"));
  f.server.serve("/c.html", quarnel::testing::Response::html(
                                "<html><head><title>C</title><link rel=canonical href=\"/c.html\">"
                                "<link rel=alternate hreflang=en href=\"/c.html\"></head><body>C</body></html>"));
  auto started = f.call("start_crawl", {{"url", f.server.url("/")}, {"threads", 1}});
  ASSERT_FALSE(started.error) << started.text;
  const std::string id = started["crawl_id"].as_string();
  ASSERT_TRUE(f.run(f.service.wait_for_crawl(id)));
  const std::string c = f.server.url("/c.html");
  auto details = f.call("get_url_details", {{"crawl_id", id}, {"url", c}});
  ASSERT_FALSE(details.error) << details.text;
  const std::uint64_t counted = details["inlinks"].as_object().find("total")->as_unsigned();
  EXPECT_EQ(counted, 1u);
  auto inlinks = f.call("get_inlinks", {{"crawl_id", id}, {"url", c}});
  ASSERT_FALSE(inlinks.error) << inlinks.text;
  EXPECT_EQ(inlinks["total"].as_unsigned(), counted);
  ASSERT_EQ(inlinks["links"].as_array().size(), 1u);
  EXPECT_EQ(inlinks["links"].as_array()[0].as_object().find("from")->as_string(), f.server.url("/"));
}

// A URL names one page however it is spelt: the MCP lookups find the page
// the crawl stored under every spelling the crawl itself reads as that URL,
// and a URL far longer than any text limit comes back whole, so that it can
// be asked about again.
TEST(UrlDetailTools, EverySpellingOfAUrlFindsItsPage) {
  ToolSite f;
  const std::string tail = "/" + std::string(700, 'x') + ".html";
  f.server.serve("/a.html", quarnel::testing::Response::html("<html><title>A</title><a href=\"/b.html\">b</a></html>"));
  f.server.serve("/b.html", quarnel::testing::Response::html("<html><title>B</title><a href=\"/a.html\">a</a>"
                                                            "<a href=\"" + tail + "\">long</a></html>"));
  f.server.serve(tail, quarnel::testing::Response::html("<html><title>Long</title></html>"));
  const std::string a = f.server.url("/a.html");
  auto started = f.call("start_crawl", {{"url", a}, {"threads", 1}});
  ASSERT_FALSE(started.error) << started.text;
  const std::string id = started["crawl_id"].as_string();
  ASSERT_TRUE(f.run(f.service.wait_for_crawl(id)));
  std::string upper = a;
  upper.replace(0, 4, "HTTP");
  for (const std::string& spelt : {a, upper, a + "#top", f.server.url("/%61.html"), "  " + a + "?"}) {
    SCOPED_TRACE(spelt);
    auto details = f.call("get_url_details", {{"crawl_id", id}, {"url", spelt}});
    ASSERT_FALSE(details.error) << details.text;
    EXPECT_EQ(details["record"].as_object().find("url")->as_string(), a);
    auto inlinks = f.call("get_inlinks", {{"crawl_id", id}, {"url", spelt}});
    ASSERT_FALSE(inlinks.error) << inlinks.text;
    EXPECT_GE(inlinks["total"].as_unsigned(), 1u);
  }
  // The long URL, listed whole where the links of /b.html are answered, is
  // a key to its page.
  auto out = f.call("get_outlinks", {{"crawl_id", id}, {"url", f.server.url("/b.html")}});
  ASSERT_FALSE(out.error) << out.text;
  std::string listed;
  for (const json::Value& link : out["links"].as_array()) {
    if (link.as_object().find("to")->as_string().size() > 700) listed = link.as_object().find("to")->as_string();
  }
  EXPECT_EQ(listed, f.server.url(tail));
  auto long_details = f.call("get_url_details", {{"crawl_id", id}, {"url", listed}});
  ASSERT_FALSE(long_details.error) << long_details.text;
  EXPECT_EQ(long_details["record"].as_object().find("url")->as_string(), f.server.url(tail));
}

// A configured header reaches the site as given; the crawl's configuration
// keeps only what a plain header may show, less the password of a URL
// inside it, and the URL's details hold neither secret.
TEST(UrlDetailTools, ConfiguredHeaderSecretsStayMasked) {
  ToolSite f;
  const std::string home = f.server.url("/");
  core::CrawlConfig with;
  with.headers = {{"Origin", "https://u:mcp-origin-3391@shop.test"}, {"X-Plain-Looking", "mcp-header-7720"}};
  const json::Value headers = *core::crawl_config_to_object(with).find("headers");
  auto started = f.call("start_crawl", {{"urls", json::Array{home}},
                                        {"mode", "list"},
                                        {"overrides", json::Object{{"headers", headers}}}});
  ASSERT_FALSE(started.error) << started.text;
  const std::string id = started["crawl_id"].as_string();
  ASSERT_TRUE(f.run(f.service.wait_for_crawl(id)));
  ASSERT_FALSE(f.server.requests_for("/").empty());
  EXPECT_EQ(f.server.requests_for("/").at(0).header("Origin"), "https://u:mcp-origin-3391@shop.test");
  EXPECT_EQ(f.server.requests_for("/").at(0).header("X-Plain-Looking"), "mcp-header-7720");

  auto details = f.call("get_url_details", {{"crawl_id", id}, {"url", home}});
  ASSERT_FALSE(details.error) << details.text;
  auto config = f.call("get_config", {{"crawl_id", id}});
  ASSERT_FALSE(config.error) << config.text;
  for (const std::string& shown : {details.text, config.text}) {
    EXPECT_EQ(shown.find("mcp-origin-3391"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("mcp-header-7720"), std::string::npos) << shown;
  }
  EXPECT_NE(config.text.find("https://u:********@shop.test"), std::string::npos) << config.text;
}

// The home page's link figures in the URL's details: the analysis' figures
// while it has not run (here: it failed after the crawl) are no value, left
// out of the row, the record and the inlink total, never 0; the outlinks,
// counted as the page was stored, stay. Once it has run they are there. The
// rows of query_urls follow the same rule.
TEST(UrlDetailTools, FiguresTheAnalysisHasNotComputedAreLeftOut) {
  ToolSite f;
  const std::string id = f.finished_crawl();
  const std::string home = f.server.url("/");
  const std::shared_ptr<store::CrawlFile> file = (*f.service.get_crawl(id))->file;
  const struct {
    const char* state;
    std::function<void()> reach;
    bool analysed;
  } steps[] = {
      {"finished", [] {}, true},
      {"analysis failed",
       [&] {
         ASSERT_TRUE(file->write_state_meta(store::CrawlState::analysing));
         ASSERT_TRUE(file->write_state_meta(store::CrawlState::failed));
       },
       false},
      {"analysed again", [&] { ASSERT_TRUE(file->set_analysis_done()); }, true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.state);
    step.reach();
    auto details = f.call("get_url_details", {{"crawl_id", id}, {"url", home}});
    ASSERT_FALSE(details.error) << details.text;
    for (const char* part : {"row", "record"}) {
      const auto& object = details[part].as_object();
      // The external outlinks are counted as each page is stored, as the outlinks are.
      ASSERT_NE(object.find("external_outlinks"), nullptr) << part;
      for (const char* figure : {"inlinks", "unique_inlinks", "link_score"}) {
        const json::Value* value = object.find(figure);
        if (step.analysed) {
          ASSERT_NE(value, nullptr) << part << "." << figure;
          EXPECT_TRUE(value->is_number()) << part << "." << figure;
        } else {
          EXPECT_EQ(value, nullptr) << part << "." << figure << " " << details.text;
        }
      }
      ASSERT_NE(object.find("outlinks"), nullptr) << part;
      EXPECT_GT(object.find("outlinks")->as_unsigned(), 0u) << part;
    }
    const auto& inlinks = details["inlinks"].as_object();
    EXPECT_EQ(inlinks.contains("total"), step.analysed);
    if (step.analysed) {
      EXPECT_GT(inlinks.find("total")->as_unsigned(), 0u);
    }
    EXPECT_FALSE(inlinks.find("sample")->as_array().empty()) << "the links found stay";
    // The rows of query_urls by the same rule.
    auto rows = f.call("query_urls", {{"crawl_id", id}, {"columns", json::Array{"url", "inlinks", "outlinks"}}});
    ASSERT_FALSE(rows.error) << rows.text;
    ASSERT_FALSE(rows["rows"].as_array().empty());
    for (const json::Value& row : rows["rows"].as_array()) {
      EXPECT_EQ(row.as_object().contains("inlinks"), step.analysed) << rows.text;
      EXPECT_TRUE(row.as_object().contains("outlinks")) << rows.text;
    }
  }
}

}  // namespace
}  // namespace quarnel::mcp
