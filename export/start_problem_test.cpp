/*
 * Checks the reason given for a crawl that reached no page, first on single records and then on
 * crawls written to a test crawl file. The record table calls start_problem_of and
 * start_problem_text directly, with no store behind them. The other tests write pages, redirect
 * links and frontier entries, then read the reason from compute_crawl_overview. Depth matters
 * there: the start is looked up as the first internal record at depth 0, so the pages added around
 * it are written at depth 1.
 */
#include "export/start_problem.h"

#include <gtest/gtest.h>

#include "export/crawl_overview.h"
#include "export/test_export_crawl.h"

namespace quarnel::exporting {
namespace {

using testing::TestExportCrawl;

// Turns an internal HTML page into a start record that gave none, leaving its depth as html_page
// set it. The explicit port matters: reasons that print an address show shop.test:8080, while the
// DNS reason prints the host alone. A status of 0 stands for no HTTP answer, so `error` then
// decides the reason.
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
  // The robots.txt rows pin the order of the checks. With status 0 the error's text is read first,
  // so "robots.txt answered 503" gives the same reason under `other` as under blocked_by_robots.
  // The text "x" names no such answer, so the blocked flag and kind lead to the "disallows"
  // wording. "robots.txt unreachable: refused" names none either, and its kind,
  // connection_refused, gives the reason.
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
      {"robots.txt that answered 503", failed_start(0, core::FetchError{FetchErrorKind::other,
                                                                          "robots.txt answered 503"}),
       "robots.txt of shop.test:8080 answered with status 503: its rules are unknown, so nothing of the site is "
       "crawled. To crawl it anyway, pass --robots ignore (\"robots\": \"ignore\" in a configuration file)."},
      {"the same, as an earlier version filed it", failed_start(0, core::FetchError{FetchErrorKind::blocked_by_robots,
                                                                          "robots.txt answered 503"}, true),
       "robots.txt of shop.test:8080 answered with status 503: its rules are unknown, so nothing of the site is "
       "crawled. To crawl it anyway, pass --robots ignore (\"robots\": \"ignore\" in a configuration file)."},
      {"robots.txt that broke off", failed_start(0, core::FetchError{FetchErrorKind::other,
                                                                       "robots.txt broke off"}),
       "robots.txt of shop.test:8080 broke off before its end: its rules are unknown, so nothing of the site is "
       "crawled. To crawl it anyway, pass --robots ignore (\"robots\": \"ignore\" in a configuration file)."},
      {"a host that refused robots.txt and the start URL",
       failed_start(0, core::FetchError{FetchErrorKind::connection_refused, "robots.txt unreachable: refused"}),
       "Connection refused by shop.test:8080"},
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
    // The expectation above does not stop the test, so both sides are checked again before they
    // are dereferenced.
    if (problem && c.reason) {
      EXPECT_EQ(start_problem_text(*problem), *c.reason);
    }
  }
}

// The record names its own URL as the final one too: it stands for a single hop. Where it leads is
// known only from a stored link of kind redirect, which the caller has to write.
core::PageRecord redirecting(const std::string& url, std::uint16_t status = 301) {
  core::PageRecord page = failed_start(status, std::nullopt);
  page.url = url;
  page.fetch.url = page.fetch.final_url = url;
  return page;
}

// A start URL that redirects is judged where its redirects lead, through
// the records and redirect links the crawl stored.
TEST(StartProblem, ARedirectingStartIsJudgedWhereItLeads) {
  using core::FetchErrorKind;
  const std::string start = "http://shop.test:8080/";
  // One step of the chain. With no record, the walk asks the frontier whether the target is still
  // waiting, unless it has already seen that URL, as when the loop case returns to the start.
  struct Hop {
    std::string to;
    std::optional<core::PageRecord> record;  // none: not fetched
  };
  // An internal page from here is an answered HTML page, which settles the crawl as having no
  // problem before any redirect is followed. An external one does not count as such, so the walk
  // reaches it and reports outside_scope.
  const auto page_at = [](const std::string& url, bool internal = true) {
    core::PageRecord page = TestExportCrawl::html_page(url);
    page.depth = 1;
    page.is_internal = internal;
    return page;
  };
  // Status 0 with an error makes a target that never answered. A failure is judged before the
  // scope, so a dead host off the site is reported as a DNS problem and not as outside_scope.
  const auto failed_at = [](const std::string& url, std::uint16_t status, std::optional<core::FetchError> error,
                            bool internal) {
    core::PageRecord page = redirecting(url, status);
    page.fetch.error = std::move(error);
    page.depth = 1;
    page.is_internal = internal;
    return page;
  };
  struct Case {
    const char* name;
    std::vector<Hop> hops;  // from the start URL on, each the target of the one before
    // Needs at least one hop, since the entry is made from the last one.
    bool queued = false;    // the last target waits in the frontier
    std::optional<std::string> reason;
    // Compared only when a reason is expected; the default serves the cases that end in a status.
    core::StartProblemKind kind = core::StartProblemKind::status;
  };
  const Case cases[] = {
      {"to an error in the folder",
       {{"http://shop.test:8080/missing.html", failed_at("http://shop.test:8080/missing.html", 404, {}, true)}},
       false,
       "The start URL redirects to http://shop.test:8080/missing.html, which answered with status 404"},
      {"through another redirect to a dead host off the site",
       {{"http://shop.test:8080/a", redirecting("http://shop.test:8080/a", 302)},
        {"http://gone.test/", failed_at("http://gone.test/", 0, core::FetchError{FetchErrorKind::dns, "x"}, false)}},
       false,
       "The start URL redirects to http://gone.test/: Could not resolve host gone.test",
       core::StartProblemKind::dns},
      {"to a page the crawl left alone (outside its folder or filters)",
       {{"http://shop.test:8080/other/", std::nullopt}},
       false,
       "The start URL redirects to http://shop.test:8080/other/, which is outside the crawl's scope",
       core::StartProblemKind::outside_scope},
      {"to a page of another site, which answered",
       {{"http://other.test/", page_at("http://other.test/", false)}},
       false,
       "The start URL redirects to http://other.test/, which is outside the crawl's scope",
       core::StartProblemKind::outside_scope},
      {"round in a loop",
       {{"http://shop.test:8080/a", redirecting("http://shop.test:8080/a")}, {start, std::nullopt}},
       false,
       "The start URL redirects to http://shop.test:8080/a, which leads into a redirect loop",
       core::StartProblemKind::redirect_loop},
      {"without a target to follow", {}, false, "The start URL answered with status 301"},
      {"to a page still queued: nothing to say yet", {{"http://shop.test:8080/later", std::nullopt}}, true,
       std::nullopt},
      {"http to https of the same site, which answered", {{"https://shop.test/", page_at("https://shop.test/")}},
       false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestExportCrawl crawl;
    crawl.write(redirecting(start));
    std::string from = start;
    std::vector<core::Link> links;
    for (const Hop& hop : c.hops) {
      core::Link link;
      link.from = from;
      link.to = hop.to;
      link.kind = core::LinkKind::redirect;
      links.push_back(link);
      if (hop.record) {
        core::PageRecord record = *hop.record;
        // Records made by redirecting() still carry the start's depth. Left so, an intermediate
        // redirect could be taken for the start URL.
        record.depth = 1;
        crawl.write(record);
      }
      // Moves on even when the hop has no record, so each link starts where the one before ended.
      from = hop.to;
    }
    ASSERT_TRUE(crawl.file()->write_links(links).ok());
    if (c.queued) {
      const store::FrontierEntry entry{c.hops.back().to, 1};
      ASSERT_TRUE(crawl.file()->enqueue(std::span<const store::FrontierEntry>(&entry, 1)).ok());
    }
    auto overview = compute_crawl_overview(crawl);
    // Unlike the expectations below, a failure here ends the whole test, later cases included,
    // because the overview is dereferenced next.
    ASSERT_TRUE(overview.ok()) << overview.error().to_string();
    EXPECT_EQ(overview->start_problem.has_value(), c.reason.has_value());
    if (overview->start_problem && c.reason) {
      EXPECT_EQ(start_problem_text(*overview->start_problem), *c.reason);
      EXPECT_EQ(overview->start_problem->kind, c.kind);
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
  // Compares the whole problem, host and port included, not just its kind.
  EXPECT_EQ(*stored, overview->start_problem);

  // The failed start record stays in the crawl. One internal page that answered is enough to clear
  // the reason, wherever it lies.
  core::PageRecord page = TestExportCrawl::html_page("http://shop.test:8080/b");
  page.depth = 1;
  crawl.write(page);
  // The stored reason is settled when the overview is computed, not when a page is written, so it
  // has to be computed again before the file is read.
  overview = compute_crawl_overview(crawl);
  ASSERT_TRUE(overview.ok());
  EXPECT_EQ(overview->html_pages, 1u);
  EXPECT_FALSE(overview->start_problem);
  stored = crawl.file()->start_problem();
  ASSERT_TRUE(stored.ok());
  // The read succeeds and holds nothing: the reason was removed, which is not an error.
  EXPECT_FALSE(*stored);
}

}  // namespace
}  // namespace quarnel::exporting
