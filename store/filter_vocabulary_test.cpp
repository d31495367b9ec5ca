/*
 * Pins the filter vocabulary, the translation of ids into SQL, and the counts read from a crawl
 * database. The first two tests need no database; the counting tests fill a TestCrawlDb with pages
 * and findings, wrap it in a TestCrawlAccess and call filter_counts. CommittingCrawl extends that
 * wrapper with a second connection that commits during each flush, to show that vocabulary and
 * findings are read from one state.
 */
#include "store/filter_vocabulary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "store/findings.h"
#include "store/test_crawl_db.h"
#include "testing/temp_dir.h"

namespace quarnel::store {
namespace {

using testing::TestCrawlAccess;
using testing::TestCrawlDb;

// The indexes follow the build order: external rows start at 10, so ".other", the ninth suffix, is
// at 18; response codes start at 20, each class followed by its alias, which puts success_2xx at
// 22. A row inserted in the middle shifts the later indexes here.
TEST(FilterVocabulary, HasFortyFiveRowsWithFiveAliasesInOrder) {
  const auto& v = filter_where_clauses();
  ASSERT_EQ(v.size(), 45u);
  int aliases = 0;
  for (const auto& d : v) aliases += d.alias;
  EXPECT_EQ(aliases, 5);
  EXPECT_EQ(v[0].id, "internal.all");
  EXPECT_EQ(v[0].condition, "is_internal=1");
  EXPECT_EQ(v[1].condition, "is_internal=1 AND resource_type=0");
  EXPECT_EQ(v[18].id, "external.other");
  EXPECT_EQ(v[18].condition, "is_internal=0 AND resource_type=7");
  EXPECT_EQ(v[20].id, "response_codes.all");
  EXPECT_EQ(v[22].id, "response_codes.success_2xx");
  EXPECT_TRUE(v[22].alias);
  EXPECT_EQ(v[37].id, "directives.noindex");
  EXPECT_EQ(v[37].condition, "is_internal=1 AND resource_type=0 AND (robots_flags & 1) != 0");
  EXPECT_EQ(v[38].condition, "is_internal=1 AND resource_type=0 AND (robots_flags & 2) = 0");
  EXPECT_EQ(v[44].id, "sitemaps.in_sitemap");
}

// One call of resolve_filter and its full result; conditions and values are compared in order,
// since values must line up with the placeholders.
struct ResolveCase {
  std::optional<std::string> tab;
  std::optional<std::string> filter;
  std::vector<std::string> exclude;
  std::vector<std::string> conditions;
  std::vector<std::string> values;
};

TEST(FilterVocabulary, ResolvesTabsVocabularyIdsAndFindingIds) {
  // Cases worth keeping: a filter beats the tab ("external" with "internal.html"), exclusions
  // leave vocabulary ids alone, matching is case-sensitive ("Internal.html" becomes a finding id),
  // ".all" works only after a known tab, and a quote in an excluded URL is escaped in the JSON.
  const std::vector<ResolveCase> cases = {
      {std::nullopt, std::nullopt, {}, {}, {}},
      {std::nullopt, "", {}, {}, {}},
      {"images", "", {}, {"(is_internal=1 AND resource_type=3)"}, {}},
      {"h1", std::nullopt, {}, {"(is_internal=1 AND resource_type=0)"}, {}},
      {"external", "internal.html", {"x"}, {"(is_internal=1 AND resource_type=0)"}, {}},
      {std::nullopt, "response_codes.client_error_4xx", {}, {"(status BETWEEN 400 AND 499)"}, {}},
      {std::nullopt, "security.all", {"x"}, {"(is_internal=1)"}, {}},
      {std::nullopt, "sitemaps.all", {}, {"(in_sitemap=1)"}, {}},
      {std::nullopt, "logs.all", {}, {"(url IN (SELECT url FROM bot_hits))"}, {}},
      {std::nullopt,
       "Internal.html",
       {},
       {"id IN (SELECT url_id FROM issues WHERE issue_id=?)"},
       {"Internal.html"}},
      {std::nullopt,
       "foo.all",
       {},
       {"id IN (SELECT url_id FROM issues WHERE issue_id=?)"},
       {"foo.all"}},
      {std::nullopt,
       "h1.missing",
       {"https://a/", "https://b/\"q"},
       {"id IN (SELECT url_id FROM issues WHERE issue_id=?)",
        "id NOT IN (SELECT id FROM urls WHERE url IN (SELECT value FROM json_each(?)))"},
       {"h1.missing", R"(["https://a/","https://b/\"q"])"}},
  };
  for (const auto& c : cases) {
    auto r = resolve_filter(c.tab, c.filter, c.exclude);
    EXPECT_EQ(r.conditions, c.conditions) << c.filter.value_or("<none>");
    EXPECT_EQ(r.values, c.values) << c.filter.value_or("<none>");
  }
}

TEST(FilterCounts, EmptyCrawlGivesZeroForEveryCanonicalRow) {
  TestCrawlDb db;
  TestCrawlAccess crawl(db);
  auto counts = filter_counts(crawl);
  ASSERT_TRUE(counts) << counts.error().to_string();
  // 45 definitions less 5 aliases. The zeros below also cover the NULL that SUM gives over no
  // rows.
  ASSERT_EQ(counts->size(), 40u);
  for (const auto& c : *counts) EXPECT_EQ(c.count, 0u) << c.id;
  EXPECT_EQ(crawl.reads_out, 0);
}

TEST(FilterCounts, CountsVocabularyThenFindings) {
  TestCrawlDb db;
  db.add_page("https://s/", "status=200, is_https=1, in_sitemap=1");
  db.add_page("https://s/v.mp4", "status=200, resource_type=5, is_https=1");
  db.add_page("https://s/f.woff", "status=200, resource_type=6, is_https=1");
  db.add_page("https://s/missing", "status=404, robots_flags=3, indexability=1");
  db.add_page("https://x/", "status=0, is_internal=0");
  db.add_page("https://x/b", "status=0, blocked=1, is_internal=0");
  db.add_finding("h1.missing", "https://s/");
  // A second row for the same id and URL: the finding is still expected to count 1, since URLs are
  // counted and not rows.
  db.add_finding("h1.missing", "https://s/", "second detail");
  db.add_finding("a.first", "https://x/");
  TestCrawlAccess crawl(db);
  auto counts = filter_counts(crawl);
  ASSERT_TRUE(counts) << counts.error().to_string();
  ASSERT_EQ(counts->size(), 42u);
  auto get = [&](const std::string& id) -> std::int64_t {
    for (const auto& c : *counts)
      if (c.id == id) return static_cast<std::int64_t>(c.count);
    // Tells an id without a row from a count of 0; the alias client_error_4xx is expected to give
    // -1.
    return -1;
  };
  EXPECT_EQ(get("internal.all"), 4);
  EXPECT_EQ(get("internal.media"), 1);
  EXPECT_EQ(get("internal.other"), 0);  // media and fonts have buckets of their own
  EXPECT_EQ(get("external.all"), 2);
  EXPECT_EQ(get("response_codes.all"), 6);
  EXPECT_EQ(get("response_codes.4xx"), 1);
  EXPECT_EQ(get("response_codes.client_error_4xx"), -1);
  EXPECT_EQ(get("response_codes.no_response"), 1);
  EXPECT_EQ(get("response_codes.blocked_by_robots"), 1);
  EXPECT_EQ(get("security.https"), 3);
  EXPECT_EQ(get("security.http"), 1);
  EXPECT_EQ(get("indexability.non_indexable"), 1);
  EXPECT_EQ(get("directives.noindex"), 1);
  EXPECT_EQ(get("directives.follow"), 1);
  EXPECT_EQ(get("sitemaps.in_sitemap"), 1);
  // Findings start right after the 40 vocabulary rows, sorted by id: "a.first" leads although it
  // was added last.
  EXPECT_EQ((*counts)[40].id, "a.first");
  EXPECT_EQ((*counts)[41], (FilterCount{"h1.missing", 1}));
}

// A crawl that commits pages while the counts are read (here every flush
// commits one more HTML page without a title, from a writer connection of
// its own): the counts are of one moment, so "Missing" never counts more
// pages than the tab that holds it.
class CommittingCrawl : public TestCrawlAccess {
 public:
  CommittingCrawl(TestCrawlDb& db, const std::filesystem::path& file) : TestCrawlAccess(db) {
    auto opened = sqlite::Connection::open(file.string(), sqlite::OpenMode::read_write, 5000);
    // A constructor has no result to return, so a failed opening throws and the test fails there.
    if (!opened) throw std::runtime_error(opened.error().message);
    writer_ = std::move(*opened);
  }
  StoreResult<void> flush_pending() override {
    // The running number keeps each URL new. One transaction adds the URL, its page and its
    // finding together, so in every committed state the two counts are equal, and a difference can
    // only come from reading them at different moments.
    const std::string url = "https://s/" + std::to_string(++committed_);
    const std::string sql = "BEGIN; INSERT INTO urls(url) VALUES('" + url + "'); INSERT INTO pages(id,url,status) "
                            "SELECT id,url,200 FROM urls WHERE url='" + url + "'; INSERT INTO issues(issue_id,url_id,"
                            "detail) SELECT 'page_titles.missing',id,'' FROM urls WHERE url='" + url + "'; COMMIT;";
    if (sqlite3_exec(writer_->handle(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      return core::fail(storage_error(sqlite3_errmsg(writer_->handle())));
    }
    return TestCrawlAccess::flush_pending();
  }

 private:
  std::unique_ptr<sqlite::Connection> writer_;
  int committed_ = 0;
};

TEST(FilterCounts, ATabAndItsFindingsAreCountedAtOneMoment) {
  quarnel::testing::TempDir dir;
  const std::filesystem::path file = dir / "crawl.quarnel";
  TestCrawlDb db(file.string());
  // The database is a file so that the second connection can open it, and WAL lets that writer
  // commit while a reader holds its snapshot.
  db.exec("PRAGMA journal_mode=WAL");
  CommittingCrawl crawl(db, file);
  for (int round = 1; round <= 3; ++round) {
    auto counts = filter_counts(crawl);
    ASSERT_TRUE(counts) << counts.error().to_string();
    std::int64_t html = -1;
    std::int64_t missing = -1;
    for (const FilterCount& c : *counts) {
      if (c.id == "internal.html") html = static_cast<std::int64_t>(c.count);
      if (c.id == "page_titles.missing") missing = static_cast<std::int64_t>(c.count);
    }
    // Guards the comparison below, which would also hold if both rows were missing and both values
    // still -1.
    EXPECT_GT(html, 0) << "round " << round;
    EXPECT_EQ(missing, html) << "round " << round;
  }
}

// A redirect answered without a content type is of unknown type: it is
// listed under "Unknown" and not under "Other" as well.
TEST(FilterCounts, EveryUrlIsInOneTypeBucket) {
  // Listed in the order of resource_type 0 to 8, the values the loop below stores.
  const char* kBuckets[] = {"html", "javascript", "css", "images", "pdf", "media", "fonts", "other", "unknown"};
  TestCrawlDb db;
  for (int type = 0; type < 9; ++type) {
    for (const char* side : {"internal", "external"}) {
      db.add_page(std::string("https://") + side + "/" + std::to_string(type),
                  "resource_type=" + std::to_string(type) + ", is_internal=" + (side[0] == 'i' ? "1" : "0"));
    }
  }
  TestCrawlAccess crawl(db);
  auto counts = filter_counts(crawl);
  ASSERT_TRUE(counts) << counts.error().to_string();
  for (const char* side : {"internal", "external"}) {
    for (const char* bucket : kBuckets) {
      const std::string id = std::string(side) + "." + bucket;
      const auto found = std::find_if(counts->begin(), counts->end(), [&](const FilterCount& c) { return c.id == id; });
      // Must stop the test here, as the next line reads through the iterator.
      ASSERT_NE(found, counts->end()) << id;
      // Exactly 1 catches both errors: a type no bucket takes would leave a 0, and a bucket that
      // also took a neighbour's type would show 2.
      EXPECT_EQ(found->count, 1u) << id;
    }
  }
}

// The flush comes before any count, so its error must reach the caller unchanged, with no partial
// list.
TEST(FilterCounts, AFailingFlushReturnsNothing) {
  TestCrawlDb db;
  TestCrawlAccess crawl(db);
  crawl.fail_flush = true;
  auto counts = filter_counts(crawl);
  ASSERT_FALSE(counts);
  EXPECT_EQ(counts.error().to_string(), "storage: flush failed");
}

}  // namespace
}  // namespace quarnel::store
