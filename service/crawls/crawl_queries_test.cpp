#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "render/test_support.h"
#include "service/crawls/accepted_findings.h"
#include "service/runtime/block_on.h"
#include "service/crawls/crawl_fixture.h"
#include "service/crawls/crawl_handle.h"
#include "service/service.h"
#include "service/service_testing.h"
#include "store/crawl_file_access.h"
#include "store/findings.h"
#include "store/test_support.h"

#include <thread>

namespace quarnel::service {
namespace {

using quarnel::testing::TempDir;

// Four HTML pages of https://s.test/; titles missing on /a and /wp-admin/x,
// an H1 missing on /a with three details.
struct QueryCrawl {
  TempDir dir{"quarnel-queries"};
  Service service = testing::open_or_die(testing::small_options(dir / "data"));
  std::string id;

  explicit QueryCrawl(std::vector<std::string> crawl_patterns = {"/wp-admin/"}) {
    core::CrawlConfig config;
    config.start_urls = {"https://s.test/"};
    config.issue_exclude_url_patterns = std::move(crawl_patterns);
    auto file = testing::make_crawl_file(
        dir / "q.quarnel", config,
        {{"https://s.test/"}, {"https://s.test/a"}, {"https://s.test/b"}, {"https://s.test/wp-admin/x"}},
        {{"page_titles.missing", "https://s.test/a", {}},
         {"page_titles.missing", "https://s.test/wp-admin/x", {}},
         {"h1.missing", "https://s.test/a", std::string("first")},
         {"h1.missing", "https://s.test/a", std::string("second")},
         {"h1.missing", "https://s.test/a", std::string("  ")},
         {"internal.pdf", "https://s.test/a", {}},
         {"made.up", "https://s.test/a", {}}});
    EXPECT_TRUE(file->close());
    id = *run(service.open_crawl(dir / "q.quarnel"));
  }
  template <class T>
  T run(Awaitable<T> op) {
    return block_on(service, std::move(op));
  }
};

std::uint64_t count_in(const std::vector<TabFilters>& tabs, const std::string& filter) {
  for (const auto& tab : tabs) {
    for (const auto& f : tab.filters) {
      if (f.id == filter) return f.count;
    }
  }
  return 999;
}

TEST(CrawlQueries, ExclusionPatternsApplyToFindingFiltersOnly) {
  QueryCrawl q;
  UrlQuery titles;
  titles.tab = core::Tab::page_titles;
  titles.filter = "page_titles.missing";
  auto rows = q.run(q.service.query_urls(q.id, titles));
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_EQ(rows->total, 1u);  // the /wp-admin/ page's finding is left out
  EXPECT_EQ(rows->rows[0].url, "https://s.test/a");
  UrlQuery html;
  html.filter = "internal.html";
  EXPECT_EQ(q.run(q.service.query_urls(q.id, html))->total, 4u);  // a plain filter keeps every page
  auto filters = q.run(q.service.list_filters(q.id));
  ASSERT_TRUE(filters);
  EXPECT_EQ(count_in(*filters, "page_titles.missing"), 1u);
  EXPECT_EQ(count_in(*filters, "internal.html"), 4u);

  ASSERT_TRUE(q.service.modify_settings([](Settings& s) { s.issue_exclude_patterns = {"s.test/a$"}; }));
  EXPECT_EQ(q.run(q.service.query_urls(q.id, titles))->total, 0u);
  auto summary = q.run(q.service.issue_counts(q.id));
  ASSERT_TRUE(summary);
  for (const auto& issue : summary->issues) EXPECT_NE(issue.id, "page_titles.missing");
  EXPECT_EQ(count_in(*q.run(q.service.list_filters(q.id)), "page_titles.missing"), 0u);

  ASSERT_TRUE(q.service.modify_settings([](Settings& s) { s.issue_exclude_patterns = {"(bad"}; }));
  auto bad = q.run(q.service.query_urls(q.id, titles));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, ServiceErrorKind::InvalidInput);
  EXPECT_THAT(bad.error().message, ::testing::StartsWith("invalid pattern: "));
}

TEST(CrawlQueries, OverviewAndFindingSummary) {
  QueryCrawl q;
  auto overview = q.run(q.service.crawl_overview(q.id));
  ASSERT_TRUE(overview) << overview.error().message;
  EXPECT_EQ(overview->html_pages, 4u);
  EXPECT_EQ(overview->pages_with_errors, 1u);  // /a; the excluded page does not count
  EXPECT_EQ(overview->score, 75);
  EXPECT_EQ(overview->level, HealthLevel::fair);
  auto stored = (*q.service.get_crawl(q.id))->file->health_score();
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ((*stored)->score, 75);
  // Its own storing of the score leaves the answer current: the next caller
  // (the console's summary after the finishing task's) is answered from it.
  auto& caches = *(*q.service.get_crawl(q.id))->caches;
  {
    std::lock_guard lock(caches.overview_mutex);
    ASSERT_TRUE(caches.overview);
    EXPECT_EQ(caches.overview->overview.score, 75);
  }

  auto summary = q.run(q.service.issue_counts(q.id));
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->html_pages, 4u);
  EXPECT_EQ(summary->total_urls, 4u);
  ASSERT_EQ(summary->issues.size(), 2u);
  // Errors, then higher priority first: the titles (high) before the H1 (medium).
  EXPECT_EQ(summary->issues[0].id, "page_titles.missing");
  EXPECT_EQ(summary->issues[0].tab, "page_titles");
  EXPECT_EQ(summary->issues[0].tab_label, "Titles");
  EXPECT_EQ(summary->issues[0].share, 25.0);
  EXPECT_FALSE(summary->issues[0].priority_sum);
  EXPECT_EQ(summary->errors, 2u);
}

// A repeated overview is answered from the last one only while the file,
// the patterns and the plug-in findings are as they were.
TEST(CrawlQueries, OverviewFollowsWritesAndPatterns) {
  QueryCrawl q;
  auto errors = [&] {
    auto overview = q.run(q.service.crawl_overview(q.id));
    EXPECT_TRUE(overview) << overview.error().message;
    return overview ? overview->pages_with_errors : 999;
  };
  EXPECT_EQ(errors(), 1u);
  EXPECT_EQ(errors(), 1u);
  auto file = (*q.service.get_crawl(q.id))->file;
  const std::vector<store::Finding> added = {{"page_titles.missing", "https://s.test/b", {}}};
  ASSERT_TRUE(file->write_findings(added));
  EXPECT_EQ(errors(), 2u);  // the new finding, still in the write buffer when asked
  // A plug-in's finding counts as an error once the plug-in declares it one,
  // in its own store: the crawl file stays as it was.
  const std::vector<store::Finding> found_by_plugin = {{"plugin.p.broken", "https://s.test/", {}}};
  ASSERT_TRUE(file->write_findings(found_by_plugin));
  EXPECT_EQ(errors(), 2u);
  (*q.service.get_crawl(q.id))->plugin_data->store_issue_def({"plugin.p.broken", "p", 0, 2, "Broken", ""});
  EXPECT_EQ(errors(), 3u);
  ASSERT_TRUE(q.service.modify_settings([](Settings& s) { s.issue_exclude_patterns = {"s.test/b$"}; }));
  EXPECT_EQ(errors(), 2u);
}

TEST(CrawlQueries, IssueUrlsOfOneFinding) {
  QueryCrawl q;
  auto titles = q.run(q.service.issue_urls(q.id, "page_titles.missing", 50, 0));
  ASSERT_TRUE(titles) << titles.error().message;
  EXPECT_EQ(titles->issue_id, "page_titles.missing");
  ASSERT_EQ(titles->rows.size(), 1u);  // the /wp-admin/ page is excluded
  EXPECT_EQ(titles->rows[0].url, "https://s.test/a");
  EXPECT_EQ(titles->total, 1u);

  // Three details of one URL: three rows, one URL in the total.
  auto h1 = q.run(q.service.issue_urls(q.id, "h1.missing", 2, 1));
  ASSERT_TRUE(h1);
  ASSERT_EQ(h1->rows.size(), 2u);
  EXPECT_EQ(h1->total, 1u);
  EXPECT_EQ(h1->offset, 1u);
  EXPECT_EQ(h1->limit, 2u);
  EXPECT_EQ(q.run(q.service.issue_urls(q.id, "h1.missing", 0, 0))->limit, 1u);

  auto none = q.run(q.service.issue_urls(q.id, "no.such", 10, 0));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->rows.empty());
  EXPECT_EQ(none->total, 0u);
  auto closed = q.run(q.service.issue_urls("not-open", "h1.missing", 10, 0));
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().kind, ServiceErrorKind::NotFound);
}

TEST(CrawlQueries, FindingsOfAUrlResolvedAndGrouped) {
  QueryCrawl q;
  auto findings = q.run(q.service.findings_of_url(q.id, "https://s.test/a"));
  ASSERT_TRUE(findings) << findings.error().message;
  ASSERT_EQ(findings->size(), 2u);  // the plain filter and the unknown id are left out
  EXPECT_EQ((*findings)[0].id, "h1.missing");
  EXPECT_EQ((*findings)[0].detail, "first; second");
  EXPECT_EQ((*findings)[1].id, "page_titles.missing");
  EXPECT_FALSE((*findings)[1].detail);
  EXPECT_TRUE(q.run(q.service.findings_of_url(q.id, "https://s.test/unknown"))->empty());
}

// A query typed in UTF-8 names the page a Shift_JIS page's link keyed in
// Shift_JIS, on every lookup by URL.
TEST(CrawlQueries, ATypedQueryFindsThePageALegacyLinkKeyed) {
  TempDir dir{"quarnel-queries"};
  Service service = testing::open_or_die(testing::small_options(dir / "data"));
  core::CrawlConfig config;
  config.start_urls = {"https://s.test/"};
  const std::string keyed = "https://s.test/s?q=%93%FA%96{";  // "?q=日本" in Shift_JIS
  auto file = testing::make_crawl_file(dir / "q.quarnel", config, {{"https://s.test/"}, {keyed}},
                                       {{"h1.missing", keyed, {}}});
  ASSERT_TRUE(file->close());
  const std::string id = *block_on(service, service.open_crawl(dir / "q.quarnel"));
  const std::string typed = "https://s.test/s?q=\xE6\x97\xA5\xE6\x9C\xAC";
  auto findings = block_on(service, service.findings_of_url(id, typed));
  ASSERT_TRUE(findings) << findings.error().message;
  ASSERT_EQ(findings->size(), 1u);
  EXPECT_EQ((*findings)[0].id, "h1.missing");
  auto row = block_on(service, service.url_row(id, typed));
  ASSERT_TRUE(row && *row);
  EXPECT_EQ((*row)->url, keyed);
}

// A typed query finds a URL the crawl only linked (never fetched) as it
// finds a page: a Shift_JIS link's target has its inlinks too.
TEST(CrawlQueries, ATypedQueryFindsAnUncrawledLinkTarget) {
  TempDir dir{"quarnel-queries"};
  Service service = testing::open_or_die(testing::small_options(dir / "data"));
  core::CrawlConfig config;
  config.start_urls = {"https://s.test/"};
  const std::string keyed = "https://s.test/s?q=%93%FA%96{";  // "?q=日本" in Shift_JIS
  auto file = testing::make_crawl_file(dir / "q.quarnel", config, {{"https://s.test/"}});
  core::Link link;
  link.from = "https://s.test/";
  link.to = keyed;
  store::CrawlFileIo io(file);
  ASSERT_TRUE(io.write_links({link}).ok());
  ASSERT_TRUE(file->flush_pending());
  ASSERT_TRUE(file->close());
  const std::string id = *block_on(service, service.open_crawl(dir / "q.quarnel"));
  auto inlinks = block_on(service, service.get_inlinks(id, "https://s.test/s?q=\xE6\x97\xA5\xE6\x9C\xAC", 0, 10));
  ASSERT_TRUE(inlinks) << inlinks.error().message;
  EXPECT_EQ(inlinks->total, 1u);
  ASSERT_EQ(inlinks->rows.size(), 1u);
  EXPECT_EQ(inlinks->rows[0].to, keyed);
}

// A typed query whose lookup cannot read the crawl says so: the read error,
// not "... is not in this crawl".
TEST(CrawlQueries, ATypedQueryTellsAReadError) {
  TempDir dir{"quarnel-queries"};
  Service service = testing::open_or_die(testing::small_options(dir / "data"));
  core::CrawlConfig config;
  config.start_urls = {"https://s.test/"};
  auto file = testing::make_crawl_file(dir / "q.quarnel", config, {{"https://s.test/"}});
  ASSERT_TRUE(file->close());
  const std::string id = *block_on(service, service.open_crawl(dir / "q.quarnel"));
  auto raw = store::testing::raw_open(dir / "q.quarnel");
  ASSERT_TRUE(raw && raw->exec("ALTER TABLE urls RENAME TO urls_gone").ok());
  auto key = (*service.get_crawl(id))->url_key("https://s.test/s?q=\xE6\x97\xA5\xE6\x9C\xAC");
  ASSERT_FALSE(key) << *key;
  EXPECT_THAT(key.error().message, ::testing::HasSubstr("urls"));
  auto details = block_on(service, service.get_url_details(id, "https://s.test/s?q=\xE6\x97\xA5\xE6\x9C\xAC"));
  ASSERT_FALSE(details);
  EXPECT_THAT(details.error().message, ::testing::Not(::testing::HasSubstr("is not in this crawl")));
  EXPECT_THAT(details.error().message, ::testing::HasSubstr("urls"));
}

// A plug-in store that holds two definitions of one finding id.
class TwiceDefined final : public PluginData {
 public:
  std::filesystem::path file() const override { return "/nowhere-plugins.db"; }
  core::Result<void, core::CoreError> flush_columns() override { return {}; }
  core::Result<std::vector<std::pair<std::string, core::json::Object>>, core::CoreError> columns_for_url(
      const std::string&) override {
    return std::vector<std::pair<std::string, core::json::Object>>{};
  }
  core::Result<std::vector<PluginFindingDeclaration>, core::CoreError> select_issue_defs() override {
    return std::vector<PluginFindingDeclaration>{{"plugin.thin", "old", 1, 0, "Old words", "Old fix"},
                                                 {"plugin.thin", "new", 0, 2, "  Thin content ", "Add words"}};
  }
};

TEST(CrawlQueries, TheLaterOfTwoPluginDefinitionsCounts) {
  TempDir dir{"quarnel-queries"};
  Service service = testing::open_or_die(testing::small_options(dir / "data"));
  auto file = testing::make_crawl_file(dir / "p.quarnel", core::CrawlConfig{}, {{"https://s.test/"}},
                                       {{"plugin.thin", "https://s.test/", std::string("12 words")}});
  auto crawl = testing::register_crawl(service, dir / "p.quarnel", file);
  crawl->plugin_data = std::make_shared<TwiceDefined>();
  auto findings = block_on(service, service.findings_of_url(crawl->id, "https://s.test/"));
  ASSERT_TRUE(findings) << findings.error().message;
  ASSERT_EQ(findings->size(), 1u);
  const UrlFinding& f = findings->front();
  EXPECT_EQ(f.label, "Thin content");
  EXPECT_EQ(f.description, "  Thin content ");
  EXPECT_EQ(f.fix, "Add words");
  EXPECT_EQ(f.kind, 0);
  EXPECT_EQ(f.priority, 2);
  EXPECT_EQ(f.detail, "12 words");
}

TEST(CrawlQueries, BadArgumentsAreNamed) {
  QueryCrawl q;
  UrlQuery sorted;
  sorted.sort_by = "colour";
  auto bad_sort = q.run(q.service.query_urls(q.id, sorted));
  ASSERT_FALSE(bad_sort);
  // The store answers a column it does not know.
  EXPECT_EQ(bad_sort.error(), ServiceError::storage("storage: cannot sort by 'colour'"));
  sorted.sort_by = "title";
  EXPECT_TRUE(q.run(q.service.query_urls(q.id, sorted)));
  // A largest n below the smallest is no error: the count raises it.
  analysis::NgramOptions options;
  options.min_n = 3;
  options.max_n = 2;
  auto reversed = q.run(q.service.ngrams(q.id, {}, options));
  EXPECT_TRUE(reversed) << reversed.error().message;
}

TEST(CrawlQueries, AnalysisAndGradeOnDemand) {
  QueryCrawl q;
  auto status = q.run(q.service.run_analysis(q.id));
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_EQ(status->state, CrawlState::finished);
  EXPECT_EQ(q.run(q.service.crawl_status(q.id))->state, CrawlState::finished);
  auto grade = q.run(q.service.content_grade(q.id, "https://s.test/nope", std::nullopt));
  ASSERT_TRUE(grade);
  EXPECT_FALSE(*grade);
}

// The health score is only refreshed after an analysis: when that fails (an
// exclusion pattern that does not compile), the analysis still answers.
TEST(CrawlQueries, AnAnalysisAnswersWhenTheHealthScoreIsNotRefreshed) {
  // Declared first: the crawl's work may still log while the crawl goes.
  render::testing::LogCapture logs;
  QueryCrawl q({"(unclosed"});
  auto overview = q.run(q.service.crawl_overview(q.id));
  ASSERT_FALSE(overview);
  auto status = q.run(q.service.run_analysis(q.id));
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_EQ(status->state, CrawlState::finished);
  const auto lines = logs.lines_with("health score not refreshed: " + overview.error().message);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("debug"), std::string::npos) << lines[0];
}

TEST(AcceptedFindings, AcceptListAndRelease) {
  QueryCrawl q;
  auto refused = q.run(q.service.accept_finding("not-open", "internal.html", std::nullopt, ""));
  EXPECT_EQ(refused.error().message,
            "'internal.html' is not a finding id: list them with `issues` (CLI) or list_issues (MCP) and use the id "
            "column");
  std::string note;
  for (int i = 0; i < 500; ++i) note += "\xc3\xa9";
  EXPECT_TRUE(q.run(q.service.accept_finding(q.id, "h1.missing", std::string("https://s.test/a"), "  " + note + " ")));
  EXPECT_EQ(q.run(q.service.accept_finding(q.id, "h1.missing", std::nullopt, note + "x")).error().message,
            "the note is longer than 500 characters: shorten it");
  auto not_crawled = q.run(q.service.accept_finding(q.id, "h1.missing", std::string("https://s.test/z"), ""));
  ASSERT_FALSE(not_crawled);
  EXPECT_EQ(not_crawled.error().kind, ServiceErrorKind::Storage);
  EXPECT_EQ(not_crawled.error().message, "storage: https://s.test/z is not in this crawl");

  ASSERT_TRUE(q.run(q.service.accept_finding(q.id, "page_titles.missing", std::nullopt, "  ")));
  auto listed = q.run(q.service.list_accepted(q.id));
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].rule, "h1.missing");
  EXPECT_EQ((*listed)[0].note, note);
  EXPECT_EQ((*listed)[1].rule, "page_titles.missing");
  EXPECT_FALSE((*listed)[1].url);
  EXPECT_EQ((*listed)[1].note, "");
  EXPECT_EQ((*listed)[1].shelved_urls, 2);
  // The held-back rows leave the counts and the health score.
  EXPECT_TRUE(q.run(q.service.issue_counts(q.id))->issues.empty());
  EXPECT_EQ(q.run(q.service.crawl_overview(q.id))->score, 100);

  EXPECT_TRUE(*q.run(q.service.unaccept_finding(q.id, "page_titles.missing", std::nullopt)));
  EXPECT_FALSE(*q.run(q.service.unaccept_finding(q.id, "page_titles.missing", std::nullopt)));
  EXPECT_EQ(q.run(q.service.issue_counts(q.id))->issues.size(), 1u);
}

TEST(AcceptedFindings, CarryOverFromTheNewestCrawlOfTheSameSite) {
  TempDir dir;
  // Each crawl file written a minute after the one before.
  const auto first_written = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  int written = 0;
  auto make = [&](const std::string& name, std::vector<std::string> starts, core::CrawlMode mode, bool pages,
                  std::optional<std::string> accepted_rule) {
    core::CrawlConfig config;
    config.start_urls = std::move(starts);
    config.mode = mode;
    std::vector<testing::HandPage> hand;
    if (pages) hand.push_back({config.start_urls.front()});
    auto file = testing::make_crawl_file(dir / "crawls" / name, config, hand);
    if (accepted_rule) {
      store::CrawlFileAccess access(file);
      EXPECT_TRUE(store::accept_finding(access, *accepted_rule, std::nullopt, "kept"));
    }
    EXPECT_TRUE(file->close());
    std::filesystem::last_write_time(dir / "crawls" / name, first_written + std::chrono::minutes(written++));
  };
  core::CrawlConfig next;
  next.start_urls = {"https://s.test/"};
  make("0.quarnel", {"https://s.test/"}, core::CrawlMode::site, true, "page_titles.missing");  // an older one
  make("1.quarnel", {"https://s.test/"}, core::CrawlMode::site, true, "h1.missing");
  make("2.quarnel", {"https://other.test/"}, core::CrawlMode::site, true, "page_titles.missing");  // another site
  make("3.quarnel", {"https://s.test/"}, core::CrawlMode::site, false, "page_titles.missing");  // no pages
  // Newer copies of the same site under names that are not crawl files.
  make("4.quarnel.bak", {"https://s.test/"}, core::CrawlMode::site, true, "page_titles.missing");
  make("5.Quarnel", {"https://s.test/"}, core::CrawlMode::site, true, "page_titles.missing");
  auto carried = accepted_from_previous_crawl(dir / "crawls", next);
  ASSERT_EQ(carried.size(), 1u);
  EXPECT_EQ(carried[0].rule, "h1.missing");
  EXPECT_TRUE(accepted_from_previous_crawl(dir / "nowhere", next).empty());
  // The same site however its start URL is typed, as the crawl counts sites.
  for (const char* typed : {"HTTP://S.test", "https://s.test", "http://www.s.test/shop/"}) {
    core::CrawlConfig again;
    again.start_urls = {typed};
    auto same = accepted_from_previous_crawl(dir / "crawls", again);
    ASSERT_EQ(same.size(), 1u) << typed;
    EXPECT_EQ(same[0].rule, "h1.missing") << typed;
  }

  core::CrawlConfig list_a, list_b;
  list_a.mode = list_b.mode = core::CrawlMode::list;
  list_a.start_urls = {"https://s.test/b", "https://s.test/a"};
  list_b.start_urls = {"https://s.test/a", "HTTPS://S.test/b#top"};
  EXPECT_TRUE(same_site(list_a, list_b));
  list_b.start_urls.push_back("https://s.test/c");
  EXPECT_FALSE(same_site(list_a, list_b));
  EXPECT_FALSE(same_site(next, list_a));
}

}  // namespace
}  // namespace quarnel::service
