// Pages larger than the crawl's page size limit, crawled over loopback as a
// site and as a list: each is read as far as the limit however the server
// frames its body (a Content-Length past the limit, chunks, or a body that
// ends when the connection closes), so the same page gives the same title,
// H1 and links before the cut on every framing, and none after it. Each is
// answered as the server answered (a 200 page, no "Unreachable", no error
// in any count of the crawl), says it was cut, with its size and the limit,
// in its finding and its exports' column alike, and gets no finding that it
// lacks what may lie behind the cut.
#include <gtest/gtest.h>

#include "core/config/page_read_limit.h"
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
  std::string big;
  std::string css;
  CutSite() {
    const std::string filler(6000, 'w');
    // Its title, H1 and first link before the cut; a JSON-LD block, the
    // canonical and a second link behind it.
    big = "<html><head><title>Big</title></head><body><h1>Big</h1><a href=\"/early\">e</a><p>" + filler +
          "</p><script type=\"application/ld+json\">{\"@type\":\"Organization\",\"name\":\"x\"}</script>"
          "<link rel=\"canonical\" href=\"/big\"><a href=\"/late\">l</a></body></html>";
    const struct {
      const char* path;
      Response::Framing framing;
    } framings[] = {{"/announced", Response::Framing::kContentLength},
                    {"/chunked", Response::Framing::kChunked},
                    {"/closed", Response::Framing::kClose}};
    for (const auto& f : framings) {
      Response page = Response::html(big);
      page.framing = f.framing;
      server.serve(f.path, page);
    }
    css = "a{background:url(/early.png)}" + filler + "b{background:url(/late.png)}";
    server.serve("/s.css", Response::text(200, css, "text/css"));
    server.serve("/", Response::html("<html><head><title>Home</title><link rel=\"stylesheet\" href=\"/s.css\"></head>"
                                     "<body><h1>Home</h1><a href=\"/announced\">a</a><a href=\"/chunked\">c</a>"
                                     "<a href=\"/closed\">d</a></body></html>"));
    for (const char* path : {"/early", "/late"}) {
      server.serve(path, Response::html("<html><head><title>Small</title></head><body><p>small</p></body></html>"));
    }
    for (const char* path : {"/early.png", "/late.png"}) server.serve(path, Response::text(200, "png", "image/png"));
  }
};

TEST(PageCutCrawl, ACutPageIsReadToTheLimitHoweverItIsFramedAndSaysSoOnEveryPath) {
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
    if (mode == core::CrawlMode::list) {
      config.start_urls = {site.server.url("/announced"), site.server.url("/chunked"), site.server.url("/closed"),
                           site.server.url("/s.css")};
    }
    auto id = block_on(service, service.start_crawl(config, std::nullopt, std::nullopt));
    ASSERT_TRUE(id) << id.error().message;
    ASSERT_EQ(*block_on(service, service.wait_for_crawl(*id)), CrawlState::finished);

    // No count of the crawl takes a cut page for an error: the open
    // crawl's told state, then the list of crawls read from the file.
    auto status = block_on(service, service.crawl_status(*id));
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_GE(status->told.pages, 4u);
    EXPECT_EQ(status->told.errors, 0u);
    // Nor the health score: the cut is a notice, no error finding.
    auto overview = block_on(service, service.crawl_overview(*id));
    ASSERT_TRUE(overview) << overview.error().message;
    for (const auto& [tab, pages_with_errors] : overview->pages_with_errors_by_tab) {
      EXPECT_NE(tab, "validation") << pages_with_errors << " cut pages counted with errors";
    }
    const std::filesystem::path file = *block_on(service, service.close_crawl(*id));
    auto list = block_on(service, service.list_crawls());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(list->front().told.pages, status->told.pages);
    EXPECT_EQ(list->front().told.errors, 0u);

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
    } cut[] = {{"/announced", core::body_announced_message(site.big.size(), kLimit)},
               {"/chunked", core::body_cut_message(kLimit)},
               {"/closed", core::body_cut_message(kLimit)},
               {"/s.css", core::body_announced_message(site.css.size(), kLimit)}};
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
      if (std::string_view(c.path) == "/s.css") continue;
      // The same page whatever its framing: read to the limit and parsed.
      ASSERT_TRUE(page.data);
      EXPECT_EQ(page.data->size_cut_at, kLimit);
      EXPECT_EQ(page.data->titles, std::vector<std::string>{"Big"});
      EXPECT_EQ(page.data->h1, std::vector<std::string>{"Big"});
      for (const char* missing : {"content.low_content", "structured_data.missing", "canonicals.missing",
                                  "h2.missing", "geo.few_h2"}) {
        EXPECT_EQ(finding(c.path, missing), std::nullopt) << missing << ": it may lie behind the cut";
      }
    }
    // The links before the cut are the page's, those behind it are not read.
    if (mode == core::CrawlMode::site) {
      EXPECT_TRUE(pages.count("/early") && pages.count("/early.png"));
      EXPECT_FALSE(pages.count("/late") || pages.count("/late.png"));
    }
    EXPECT_TRUE((*opened)->close());
  }
}

// A page of 1 GiB with max_page_bytes 0 (no limit) is read to the one bound
// and no further, however it is framed: that page's cut, with the crawl
// going on to the pages after it. The server makes the body as it writes
// it, and the bound is made small here, as the fetcher's tests make it.
TEST(PageCutCrawl, AGigabytePageWithNoLimitIsCutAtTheBoundAndTheCrawlGoesOn) {
  constexpr std::uint64_t kBound = 65536;
  constexpr std::uint64_t kGigabyte = std::uint64_t{1} << 30;
  FixtureServer server;
  const struct {
    const char* path;
    Response::Framing framing;
  } framings[] = {{"/announced", Response::Framing::kContentLength},
                  {"/chunked", Response::Framing::kChunked},
                  {"/closed", Response::Framing::kClose}};
  std::string home = "<html><head><title>Home</title></head><body>";
  for (const auto& f : framings) {
    Response page = Response::html("");
    page.generated_size = kGigabyte;
    page.framing = f.framing;
    server.serve(f.path, page);
    home += std::string("<a href=\"") + f.path + "\">x</a>";
  }
  server.serve("/", Response::html(home + "<a href=\"/after\">after</a></body></html>"));
  server.serve("/after", Response::html("<html><head><title>After</title></head><body><p>a</p></body></html>"));

  quarnel::testing::TempDir dir("quarnel-gigabyte-page");
  ServiceOptions options = testing::small_options(dir / "data");
  options.page_read_cap = kBound;
  Service service = testing::open_or_die(std::move(options));
  core::CrawlConfig config;
  config.threads = 2;
  config.max_page_bytes = 0;
  config.start_urls = {server.url("/")};
  auto id = block_on(service, service.start_crawl(config, std::nullopt, std::nullopt));
  ASSERT_TRUE(id) << id.error().message;
  ASSERT_EQ(*block_on(service, service.wait_for_crawl(*id)), CrawlState::finished);
  const std::filesystem::path file = *block_on(service, service.close_crawl(*id));
  auto pages = testing::stored_pages(file, server.base_url());
  ASSERT_TRUE(pages.count("/after")) << "the crawl went on";
  EXPECT_EQ(pages.at("/after").fetch.status, 200);
  for (const auto& f : framings) {
    SCOPED_TRACE(f.path);
    ASSERT_TRUE(pages.count(f.path));
    const core::PageRecord& page = pages.at(f.path);
    EXPECT_EQ(page.fetch.status, 200);
    const std::string reason = f.framing == Response::Framing::kContentLength
                                   ? core::body_announced_message(kGigabyte, kBound)
                                   : core::body_cut_message(kBound);
    EXPECT_EQ(core::page_cut_reason(page), std::optional<std::string>(reason));
    EXPECT_TRUE(core::cut_for_size(page.fetch));
  }
}

// The bound is the same for 0 and for every value past it, and it is the
// default: no setting reads more of a page than the default does.
TEST(PageCutCrawl, NoSettingReadsPastTheOneBound) {
  core::CrawlConfig config;
  EXPECT_EQ(core::page_read_limit(config), core::kMaxPageReadBytes);
  EXPECT_EQ(core::kMaxPageReadBytes, core::default_crawl_config().max_page_bytes);
  EXPECT_EQ(core::page_read_limit_note(config), std::nullopt);
  for (const std::uint64_t given : {std::uint64_t{0}, core::kMaxPageReadBytes + 1, ~std::uint64_t{0}}) {
    config.max_page_bytes = given;
    EXPECT_EQ(core::page_read_limit(config), core::kMaxPageReadBytes) << given;
  }
  config.max_page_bytes = 0;
  EXPECT_EQ(core::page_read_limit_note(config), "max_page_bytes 0 (no limit) reads at most 52428800 bytes of a page");
  config.max_page_bytes = 4096;
  EXPECT_EQ(core::page_read_limit(config), 4096u);
}

}  // namespace
}  // namespace quarnel::service
