#include "export/start_problem.h"

#include <gtest/gtest.h>

#include "export/crawl_overview.h"
#include "export/test_export_crawl.h"

namespace quarnel::exporting {
namespace {

using testing::TestExportCrawl;

core::PageRecord failed_start(std::uint16_t status, std::optional<core::FetchError> error, bool blocked = false) {
  core::PageRecord page = TestExportCrawl::html_page("http://shop.test:8080/");
  page.data.reset();
  page.resource_type = core::ResourceType::unknown;
  page.fetch.status = status;
  page.fetch.error = std::move(error);
  page.blocked_by_robots = blocked;
  return page;
}

TEST(StartProblem, TheStartRecordSaysWhyThereIsNoPage) {
  using core::FetchErrorKind;
  struct Case {
    const char* name;
    core::PageRecord start;
    std::optional<std::string> reason;  // none: the start URL gave a page
  };
  const Case cases[] = {
      {"unknown host", failed_start(0, core::FetchError{FetchErrorKind::dns, "Could not resolve host: shop.test"}),
       "Could not resolve host shop.test"},
      {"closed port", failed_start(0, core::FetchError{FetchErrorKind::connection_refused, "refused"}),
       "Connection refused by shop.test:8080"},
      {"time-out", failed_start(0, core::FetchError{FetchErrorKind::timeout, "Operation timed out"}),
       "The start URL did not answer in time"},
      {"TLS", failed_start(0, core::FetchError{FetchErrorKind::tls, "SSL certificate problem: self-signed certificate"}),
       "The TLS connection to shop.test:8080 failed: SSL certificate problem: self-signed certificate"},
      {"status", failed_start(503, std::nullopt), "The start URL answered with status 503"},
      {"a client error is a status too", failed_start(404, std::nullopt), "The start URL answered with status 404"},
      {"robots.txt before the status", failed_start(0, core::FetchError{FetchErrorKind::blocked_by_robots, "x"}, true),
       "robots.txt of shop.test:8080 disallows the start URL. To crawl it anyway, pass --robots ignore (\"robots\": "
       "\"ignore\" in a configuration file)."},
      {"another error keeps its words", failed_start(0, core::FetchError{FetchErrorKind::other, "proxy said no"}),
       "proxy said no"},
      {"no error, no answer", failed_start(0, std::nullopt), "No Response"},
      {"a redirect is a page", failed_start(301, std::nullopt), std::nullopt},
      {"a page", TestExportCrawl::html_page("http://shop.test/"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<core::StartProblem> problem = start_problem_of(c.start);
    // Each case on its own: one that goes wrong does not stop the table.
    EXPECT_EQ(problem.has_value(), c.reason.has_value());
    if (problem && c.reason) {
      EXPECT_EQ(start_problem_text(*problem), *c.reason);
    }
  }
}

// The reason is kept with the crawl while it has no HTML page, for the
// lists to show, and dropped once it has one.
TEST(StartProblem, TheOverviewKeepsTheReasonWhileNoPageIsThere) {
  TestExportCrawl crawl;
  crawl.write(failed_start(0, core::FetchError{core::FetchErrorKind::dns, "no"}));
  auto overview = compute_crawl_overview(crawl);
  ASSERT_TRUE(overview.ok()) << overview.error().to_string();
  ASSERT_TRUE(overview->start_problem);
  EXPECT_EQ(overview->start_problem->kind, core::StartProblemKind::dns);
  auto stored = crawl.file()->start_problem();
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(*stored, overview->start_problem);

  core::PageRecord page = TestExportCrawl::html_page("http://shop.test:8080/b");
  page.depth = 1;
  crawl.write(page);
  overview = compute_crawl_overview(crawl);
  ASSERT_TRUE(overview.ok());
  EXPECT_EQ(overview->html_pages, 1u);
  EXPECT_FALSE(overview->start_problem);
  stored = crawl.file()->start_problem();
  ASSERT_TRUE(stored.ok());
  EXPECT_FALSE(*stored);
}

}  // namespace
}  // namespace quarnel::exporting
