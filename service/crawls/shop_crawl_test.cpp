// A small shop served on loopback, crawled and analysed end to end: the
// findings an SEO reader would call noise stay away, the real ones stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "service/crawls/crawl_site_fixture.h"
#include "store/finding.h"

namespace quarnel::service {
namespace {

std::string page(const std::string& lang, const std::string& title, const std::string& h1,
                 const std::string& body) {
  return "<!doctype html><html lang=\"" + lang + "\"><head><title>" + title + "</title></head><body><h1>" + h1 +
         "</h1>" + body + "</body></html>";
}

struct Shop {
  quarnel::testing::TempDir dir{"quarnel-shop"};
  quarnel::testing::FixtureServer server;
  Service service{testing::open_or_die(testing::small_options(dir / "data"),
                                       std::make_shared<FixedClock>(
                                           *core::parse_rfc3339("2025-03-07T14:05:09Z")))};

  Shop() {
    auto serve = [&](const std::string& path, const std::string& html) {
      server.serve(path, quarnel::testing::Response::html(html));
    };
    serve("/", page("en-GB", "Trail Shop", "Trail Shop",
                    "<p>Our behaviour towards every walker is friendly and fair.</p>"
                    "<a href=\"/category\">Backpacks</a> <a href=\"/guide\">Guide</a> <a href=\"/docs\">Docs</a> "
                    "<a href=\"/cb-25\">New packs</a>"));
    // The product list links two products whose names hold the keyword
    // they share with a third one it does not link.
    serve("/category", page("en-GB", "Backpacks | Trail Shop", "Backpacks",
                            "<ul><li><a href=\"/cb-5\">Canyon Backpack 5</a></li>"
                            "<li><a href=\"/cb-6\">Canyon Backpack 6</a></li></ul><a href=\"/\">Home</a>"));
    for (const std::string n : {"5", "6", "25"}) {
      serve("/cb-" + n, page("en-GB", "Canyon Backpack " + n + " | Trail Shop", "Canyon Backpack " + n,
                             "<p>A light pack of " + n + " litres for long days.</p><a href=\"/\">Home</a>"));
    }
    serve("/guide", page("en-GB", "Packing guide", "Packing guide",
                         "<p>Pick a canyon backpack for the trail. The Canyon Backpack 25 carries the most.</p>"
                         "<a href=\"/\">Home</a>"));
    serve("/docs", page("en", "Docs", "Docs",
                        "<p>Call <a href=\"/api\">read()</a> or pass <a href=\"/cli\">--details</a>, "
                        "then <a href=\"/api#more\">more</a>.</p>"));
    serve("/api", page("en", "API", "API", "<p>Reading files.</p><a href=\"/docs\">Docs</a>"));
    serve("/cli", page("en", "CLI", "CLI", "<p>Options of the command.</p><a href=\"/docs\">Docs</a>"));
  }

  template <class T>
  T run(Awaitable<T> operation) {
    return block_on(service, std::move(operation));
  }
};

TEST(ShopCrawl, NoiseStaysAwayAndOpportunitiesStay) {
  Shop shop;
  core::CrawlConfig config;
  config.start_urls = {shop.server.url("/")};
  config.threads = 2;
  auto id = shop.run(shop.service.start_crawl(config, std::string("shop"), std::nullopt));
  ASSERT_TRUE(id) << id.error().message;
  ASSERT_EQ(*shop.run(shop.service.wait_for_crawl(*id)), CrawlState::finished);
  auto crawl = *shop.service.get_crawl(*id);
  const std::string base = shop.server.url("");

  // No link is proposed inside the product list's own link texts; the
  // guide's prose proposes the product it names, by its number, and no
  // product for the line's name without one.
  std::vector<std::string> sources;
  ASSERT_TRUE(crawl->io->all_link_opportunities([&](const store::LinkOpportunity& row) {
    sources.push_back(row.source.substr(base.size()) + " > " + row.target.substr(base.size()));
    return true;
  }));
  std::sort(sources.begin(), sources.end());
  EXPECT_EQ(sources, (std::vector<std::string>{"/guide > /cb-25"}));

  auto findings = crawl->io->all_findings();
  ASSERT_TRUE(findings);
  std::vector<std::string> generic, spelling;
  for (const auto& f : *findings) {
    if (f.issue_id == "links.non_descriptive_anchor") generic.push_back(f.url.substr(base.size()) + ": " + *f.detail);
    if (f.issue_id == "content.spelling_errors") spelling.push_back(f.url.substr(base.size()) + ": " + *f.detail);
  }
  // Identifiers are no generic anchors; "more" is.
  EXPECT_EQ(generic, (std::vector<std::string>{"/docs: more"}));
  // "behaviour" is English on a British page.
  EXPECT_EQ(spelling, std::vector<std::string>{});
}

}  // namespace
}  // namespace quarnel::service
