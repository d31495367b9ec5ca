// Pages larger than the crawl's page size limit, crawled over loopback as a
// site and as a list: each is read as far as the limit (the links before
// the cut followed, none after it), answered as the server answered (no
// "Unreachable"), and says it was cut, with its size and the limit, in its
// finding and its exports' column alike.
#include <gtest/gtest.h>

#include "core/records/page_cut.h"
#include "export/column_catalogue.h"
#include "service/crawls/crawl_site_fixture.h"
#include "store/crawl_file_io.h"

namespace quarnel::service {
namespace {

using quarnel::testing::FixtureServer;
using quarnel::testing::Response;

constexpr std::uint64_t kLimit = 4096;

struct CutSite {
  FixtureServer server;
  std::string huge;
  CutSite() {
    const std::string filler(6000, 'w');
    // Read while it comes: cut at the limit.
    Response big = Response::html("<html><head><title>Big</title></head><body><a href=\"/early\">e</a><p>" + filler +
                                  "</p><a href=\"/late\">l</a></body></html>");
    big.framing = Response::Framing::kClose;
    server.serve("/big", big);
    // Announced larger than the limit: refused unread.
    huge = "<html><body><a href=\"/unread\">u</a>" + filler + "</body></html>";
    server.serve("/huge", Response::html(huge));
    Response css = Response::text(200, "a{background:url(/early.png)}" + filler + "b{background:url(/late.png)}", "text/css");
    css.framing = Response::Framing::kClose;
    server.serve("/s.css", css);
    server.serve("/", Response::html("<html><head><title>Home</title><link rel=\"stylesheet\" href=\"/s.css\"></head>"
                                     "<body><h1>Home</h1><a href=\"/big\">b</a><a href=\"/huge\">h</a></body></html>"));
    for (const char* path : {"/early", "/late", "/unread"}) server.serve(path, Response::html("<p>small</p>"));
  }
};

TEST(PageCutCrawl, ACutPageIsReadToTheLimitAndSaysSoOnEveryPath) {
  CutSite site;
  for (const core::CrawlMode mode : {core::CrawlMode::site, core::CrawlMode::list}) {
    SCOPED_TRACE(mode == core::CrawlMode::site ? "site" : "list");
    quarnel::testing::TempDir dir("quarnel-cut-pages");
    Service service = testing::open_or_die(testing::small_options(dir / "data"));
    core::CrawlConfig config;
    config.mode = mode;
    config.threads = 2;
    config.max_page_bytes = kLimit;
    config.start_urls = {site.server.url("/")};
    if (mode == core::CrawlMode::list) config.start_urls = {site.server.url("/big"), site.server.url("/huge"), site.server.url("/s.css")};
    auto id = block_on(service, service.start_crawl(config, std::nullopt, std::nullopt));
    ASSERT_TRUE(id) << id.error().message;
    ASSERT_EQ(*block_on(service, service.wait_for_crawl(*id)), CrawlState::finished);
    const std::filesystem::path file = *block_on(service, service.close_crawl(*id));
    auto pages = testing::stored_pages(file, site.server.base_url());

    auto opened = store::CrawlFile::open(file);
    ASSERT_TRUE(opened);
    store::CrawlFileIo io(*opened);
    auto findings = io.all_findings();
    ASSERT_TRUE(findings);
    auto finding = [&](const std::string& path, std::string_view id) -> std::optional<std::optional<std::string>> {
      for (const store::Finding& f : *findings) {
        if (f.url == site.server.url(path) && f.issue_id == id) return f.detail;
      }
      return std::nullopt;
    };
    const exporting::Column column = exporting::builtin_column(*exporting::builtin_column_index("page_cut"));
    const struct {
      const char* path;
      std::string reason;
    } cut[] = {{"/big", core::body_cut_message(kLimit)},
               {"/huge", core::body_refused_message(site.huge.size(), kLimit)},
               {"/s.css", core::body_cut_message(kLimit)}};
    for (const auto& c : cut) {
      SCOPED_TRACE(c.path);
      ASSERT_TRUE(pages.count(c.path));
      const core::PageRecord& page = pages.at(c.path);
      EXPECT_EQ(page.fetch.status, 200);
      EXPECT_EQ(page.indexability, core::Indexability::indexable);
      EXPECT_EQ(finding(c.path, "validation.page_cut"), std::optional<std::string>(c.reason));
      EXPECT_EQ(finding(c.path, "response_codes.no_response"), std::nullopt);
      EXPECT_TRUE(finding(c.path, "response_codes.success_2xx"));
      EXPECT_EQ(exporting::cell_value(column, page, exporting::ExportContext{}).text(), c.reason);
    }
    ASSERT_TRUE(pages.at("/big").data);
    EXPECT_EQ(pages.at("/big").data->size_cut_at, kLimit);
    EXPECT_EQ(pages.at("/big").data->titles, std::vector<std::string>{"Big"});
    EXPECT_EQ(finding("/big", "content.low_content"), std::nullopt) << "its words lie behind the cut";
    EXPECT_FALSE(pages.at("/huge").data);
    // The links before the cut are the page's, those behind it are not read.
    if (mode == core::CrawlMode::site) {
      EXPECT_TRUE(pages.count("/early") && pages.count("/early.png"));
      EXPECT_FALSE(pages.count("/late") || pages.count("/late.png") || pages.count("/unread"));
    }
    EXPECT_TRUE((*opened)->close());
  }
}

}  // namespace
}  // namespace quarnel::service
