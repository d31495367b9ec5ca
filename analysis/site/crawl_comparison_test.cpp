/*
 * Builds pairs of small crawls, runs the comparison over them and checks the changes, counts,
 * findings and regression reasons it returns. Pages, findings, health scores and the crawl state
 * are written first, because each comparison reads what the two crawls hold when it is called. The
 * baseline is passed first and the current crawl second; swapped, new and removed would trade
 * places. Some tests wrap a crawl in a forwarding reader, to have the whole records read or to
 * replace the answer of one read, and expect the summary to agree with the narrower comparisons.
 */
#include "analysis/site/crawl_comparison.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "analysis/site/forwarding_io.h"
#include "core/async/thread_start.h"
#include "analysis/site/test_crawl.h"

namespace quarnel::analysis {
namespace {

using testing::html_page;
using testing::TestCrawl;

// Ends in a slash, so that S + "a" is a whole URL. With one prefix for all pages, expected lists
// sort by the path alone.
const std::string S = "https://shop.test/";

// Two pages made with the same arguments compare as unchanged, so a test alters just the fields it
// wants to see in the diff. The default of 100 words makes the word count tolerance easy to read:
// 110 is within it, 111 is not.
core::PageRecord page(const std::string& path, const std::string& title, std::uint64_t words = 100) {
  auto p = html_page(S + path);
  p.data->titles = {title};
  p.data->word_count = words;
  return p;
}

class ComparisonTest : public ::testing::Test {
 protected:
  // A failed comparison is recorded as a test failure and an empty diff is returned, so the test
  // runs on; ASSERT_TRUE can't be used here, as it returns without a value.
  CrawlDiff diff() {
    auto d = diff_crawls(before.io(), after.io());
    EXPECT_TRUE(d) << (d ? "" : d.error().to_string());
    return d ? *d : CrawlDiff{};
  }
  // Reads both crawls anew on each call, so findings or scores written after an earlier call are
  // seen by the next one.
  ChangeSummary summary() {
    auto s = build_change_summary(before.io(), after.io());
    EXPECT_TRUE(s) << (s ? "" : s.error().to_string());
    return s ? *s : ChangeSummary{};
  }
  // Must return void for ASSERT_TRUE to compile. A failed write leaves this helper only, and the
  // calling test carries on.
  void health(TestCrawl& crawl, std::uint8_t score) {
    core::HealthRecord r;
    r.score = score;
    ASSERT_TRUE(crawl.file().set_health_score(r));
  }

  // The baseline and the current crawl. GoogleTest makes a new fixture object for each test, so
  // nothing stored in one test reaches another.
  TestCrawl before, after;
};

TEST_F(ComparisonTest, IdenticalCrawls) {
  for (TestCrawl* c : {&before, &after}) c->add({page("a", "A"), page("b", "B")});
  const CrawlDiff d = diff();
  EXPECT_TRUE(d.new_urls.empty() && d.removed_urls.empty() && d.changed.empty());
  EXPECT_EQ(d.unchanged, 2u);
  const ChangeSummary s = summary();
  EXPECT_FALSE(s.regression);
  EXPECT_TRUE(s.reasons.empty());
  ASSERT_EQ(s.counts.size(), 12u);
  // The first and the last pair pin the order of the counts, which other tests index by number. A
  // kind that was compared without finding a change holds 0, not an empty value.
  EXPECT_EQ(s.counts[0], (std::pair<std::string, std::optional<std::uint64_t>>{"new_urls", 0}));
  EXPECT_EQ(s.counts[11], (std::pair<std::string, std::optional<std::uint64_t>>{"structured_data_changed", 0}));
}

TEST_F(ComparisonTest, ChangesInCheckOrder) {
  auto moved = page("moved", "M");
  // Copied before the status is altered, so the two records differ in nothing but 200 against 301.
  auto redirected = moved;
  redirected.fetch.status = 301;
  auto typed = page("typed", "T");
  typed.data->structured.types = {"Product"};
  // The word count cases start here: w1 goes from 100 to 110 and passes as unchanged, w2 from 100
  // to 111 is a change, and w3 from 0 to 1 is one too, although no percentage of zero exists.
  before.add({page("a", "Title"), page("gone", "G"), moved, typed, page("w1", "W", 100),
              page("w2", "W", 100), page("w3", "W", 0), page("space", "Two words")});
  // Three fields differ on this one URL, which shows that its changes come in check order: status,
  // title, inlinks. Its indexability is left alone, so a 404 by itself doesn't count as lost
  // indexable.
  auto a = page("a", "New title");
  a.fetch.status = 404;
  a.inlinks = 3;
  after.add({a, page("new", "N"), redirected, page("typed", "T"), page("w1", "W", 110),
             page("w2", "W", 111), page("w3", "W", 1), page("space", "Two  words ")});
  const CrawlDiff d = diff();
  EXPECT_EQ(d.new_urls, std::vector<std::string>{S + "new"});
  EXPECT_EQ(d.removed_urls, std::vector<std::string>{S + "gone"});
  const std::vector<UrlChange> want = {
      {S + "a",
       {{ChangeKind::status_code_changed, "200", "404"},
        {ChangeKind::title_changed, "Title", "New title"},
        {ChangeKind::inlinks_changed, "0", "3"}}},
      {S + "moved", {{ChangeKind::status_code_changed, "200", "301"}}},
      {S + "typed", {{ChangeKind::structured_data_changed, "Product", ""}}},
      {S + "w2", {{ChangeKind::word_count_changed, "100", "111"}}},
      {S + "w3", {{ChangeKind::word_count_changed, "0", "1"}}},
  };
  EXPECT_EQ(d.changed, want);
  EXPECT_EQ(d.unchanged, 2u);  // w1 (10 %) and the white-space title
  const auto counts = diff_counts(d);
  // A kind's place in the counts is its enum value plus 2, after new_urls and removed_urls:
  // status_code_changed is 0 + 2, word_count_changed is 5 + 2.
  EXPECT_EQ(counts[2], (std::pair<std::string, std::optional<std::uint64_t>>{"status_code_changed", 2}));
  EXPECT_EQ(counts[7], (std::pair<std::string, std::optional<std::uint64_t>>{"word_count_changed", 2}));

  // One URL broke (200 to 404), none lost its indexability.
  const ChangeSummary s = summary();
  // Two pages changed status, but only the one that went to 404 is broken; the one that went from
  // 200 to 301 is not.
  EXPECT_EQ(s.new_broken, 1u);
  EXPECT_EQ(s.lost_indexable, 0u);
  EXPECT_EQ(s.reasons, std::vector<std::string>{"new_broken"});
}

// A crawl file is compared from its pages rows, with only the schema types
// and a redirect's first hop read from the records: the same changes as
// from the whole records (a reader without the file behind it).
TEST_F(ComparisonTest, RowsGiveTheChangesOfTheRecords) {
  // Only the status varies between hops, so a difference in the diff can't come from the hop's
  // URLs.
  auto hop = [](std::uint16_t status) { return core::RedirectHop{S + "from", status, S + "to"}; };
  auto redirected = page("r", "R");
  // A page reached through a redirect is compared by its first hop's status: 301 against 308 is
  // reported, while the final status stays the same on both sides.
  redirected.fetch.redirect_chain = {hop(301)};
  auto unknown_hop = page("u", "U");
  // A first hop with status 0 gives no redirect status, and the later 302 isn't used in its place:
  // the final status is compared, so this page reads 200, then 404.
  unknown_hop.fetch.redirect_chain = {hop(0), hop(302)};
  auto typed = page("t", "T");
  // Types are compared as a sorted list without duplicates: these three read "BreadcrumbList,
  // Product", and a mere change of order or repetition is no change.
  typed.data->structured.types = {"Product", "BreadcrumbList", "Product"};
  auto bare = page("bare", "B");
  // A page without parsed data reads as an empty title and 0 words, so parsing it later shows up
  // as a title and a word count change.
  bare.data.reset();
  // A title of white space alone equals no title at all; the current crawl clears the list and no
  // title change is expected.
  auto blank = page("blank", "  ");
  // White space is trimmed and each run of it, tabs included, becomes one space, so this equals
  // "About this" in the current crawl.
  blank.data->meta_descriptions = {" About\tthis  "};
  // Only the first heading shows in the expected change, "H" to "H1"; the second one, gone from
  // the current crawl, adds nothing to it.
  blank.data->h1 = {"H", "second"};
  auto deep = page("deep", "D");
  deep.depth = 3;
  deep.outlinks = 7;
  before.add({redirected, unknown_hop, typed, bare, blank, deep, page("gone", "G")});

  redirected.fetch.redirect_chain = {hop(308)};
  unknown_hop.fetch.status = 404;
  typed.data->structured.types = {"BreadcrumbList", "Product", "Offer"};
  bare.data.emplace().titles = {"Now parsed"};
  bare.data->word_count = 50;
  blank.data->titles.clear();
  blank.data->meta_descriptions = {"About this"};
  blank.data->h1 = {"H1"};
  deep.depth = 1;
  deep.outlinks = 2;
  deep.inlinks = 4;
  deep.indexability = core::Indexability::non_indexable;
  after.add({redirected, unknown_hop, typed, bare, blank, deep, page("new", "N")});

  // The wrappers stand between the comparison and the crawl file, so the same data is read through
  // the whole records.
  store::testing::ForwardingIo old_before(before.io()), old_after(after.io());
  auto rows = diff_crawls(before.io(), after.io());
  auto records = diff_crawls(old_before, old_after);
  ASSERT_TRUE(rows && records);
  EXPECT_EQ(rows->new_urls, records->new_urls);
  EXPECT_EQ(rows->removed_urls, records->removed_urls);
  EXPECT_EQ(rows->changed, records->changed);
  EXPECT_EQ(rows->unchanged, records->unchanged);
  // Every kind but the H1 of a blank-titled page shows up.
  const std::vector<UrlChange> want = {
      {S + "bare",
       {{ChangeKind::title_changed, "", "Now parsed"}, {ChangeKind::word_count_changed, "0", "50"}}},
      {S + "blank", {{ChangeKind::h1_changed, "H", "H1"}}},
      {S + "deep",
       {{ChangeKind::indexability_changed, "Indexable", "NonIndexable"},
        {ChangeKind::crawl_depth_changed, "3", "1"},
        {ChangeKind::inlinks_changed, "0", "4"},
        {ChangeKind::outlinks_changed, "7", "2"}}},
      {S + "r", {{ChangeKind::status_code_changed, "301", "308"}}},
      {S + "t", {{ChangeKind::structured_data_changed, "BreadcrumbList, Product", "BreadcrumbList, Offer, Product"}}},
      {S + "u", {{ChangeKind::status_code_changed, "200", "404"}}},
  };
  // The two ways of reading were only checked against each other so far; the literal list also
  // catches an error that both share.
  EXPECT_EQ(rows->changed, want);
  auto summary_rows = build_change_summary(before.io(), after.io());
  auto summary_records = build_change_summary(old_before, old_after);
  ASSERT_TRUE(summary_rows && summary_records);
  EXPECT_EQ(*summary_rows, *summary_records);
}

TEST_F(ComparisonTest, BrokenAndLostIndexable) {
  // new_broken is the regression's rule (2xx before); newly_broken counts
  // every URL broken now that was not before, for the verdict.
  struct Case {
    // For example, 304 to 404 is newly broken but fails the 2xx rule, 204 to 503 meets both, and
    // 404 to 0 meets neither, since the URL was broken before.
    std::uint16_t old_status, new_status;
    bool broken, newly_broken;
  };
  for (const Case& c : std::vector<Case>{{200, 301, false, false}, {304, 404, false, true}, {200, 404, true, true},
                                         {204, 503, true, true}, {200, 0, true, true}, {301, 404, false, true},
                                         {404, 0, false, false}, {500, 503, false, false}}) {
    // Each case needs crawls of its own; pages added to the fixture's would pile up from case to
    // case.
    TestCrawl x, y;
    auto p = page("p", "P");
    p.fetch.status = c.old_status;
    // One record serves both sides, so the baseline has to be stored before the status and the
    // indexability are altered.
    x.add(p);
    p.fetch.status = c.new_status;
    p.indexability = core::Indexability::non_indexable;
    p.indexability_reason = "noindex";
    y.add(p);
    auto s = build_change_summary(x.io(), y.io());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->new_broken, c.broken ? 1u : 0u) << c.old_status << " " << c.new_status;
    EXPECT_EQ(s->newly_broken, c.newly_broken ? 1u : 0u) << c.old_status << " " << c.new_status;
    // The page turns non-indexable in each case, so this count is 1 whatever the two statuses are.
    EXPECT_EQ(s->lost_indexable, 1u);
  }
}

// A URL new to this crawl that is broken counts for the verdict (it was
// not broken before), never for the regression's 2xx rule.
TEST_F(ComparisonTest, NewUrlsThatAreBrokenAreNewlyBroken) {
  before.add({page("a", "A")});
  auto missing = page("missing", "M");
  missing.fetch.status = 404;
  auto failing = page("failing", "F");
  failing.fetch.status = 503;
  auto unreachable = page("unreachable", "U");
  unreachable.fetch.status = 0;
  auto moved = page("moved", "V");
  moved.fetch.status = 301;
  after.add({page("a", "A"), missing, failing, unreachable, moved, page("fine", "F")});
  const ChangeSummary s = summary();
  // Five URLs are new, yet only three count as broken: 404, 503 and 0. The redirect and the 200
  // page are not.
  EXPECT_EQ(diff_counts(diff())[0], (std::pair<std::string, std::optional<std::uint64_t>>{"new_urls", 5}));
  EXPECT_EQ(s.newly_broken, 3u);
  EXPECT_EQ(s.new_broken, 0u);
  // The larger of the two figures, here 3 rather than 0, so the broken pages are shown although
  // they give no reason for a regression.
  EXPECT_EQ(s.shown_broken(), 3u);
  EXPECT_TRUE(s.reasons.empty());
}

TEST_F(ComparisonTest, FindingsAndHealth) {
  for (TestCrawl* c : {&before, &after}) c->add({page("a", "A"), page("b", "B"), page("c", "C")});
  ASSERT_TRUE(before.io().write_findings({
      {"h1.missing", S + "a", std::nullopt},                    // error, resolved
      {"security.missing_hsts", S + "a", std::nullopt},         // notice, kept
      {"url.too_long", S + "b", "x"},                           // improvement
      {"internal.html", S + "a", std::nullopt},                 // a plain filter
  }));
  ASSERT_TRUE(after.io().write_findings({
      {"security.missing_hsts", S + "a", std::nullopt},
      {"security.missing_hsts", S + "b", std::nullopt},
      {"security.missing_hsts", S + "c", "detail ignored"},
      {"response_codes.client_error_4xx", S + "c", std::nullopt},  // new error type
      {"plugin.own_id", S + "b", std::nullopt},                    // outside the catalogue
      {"internal.html", S + "b", std::nullopt},
  }));
  health(before, 80);
  health(after, 79);
  const ChangeSummary s = summary();
  // A drop of a single point, 80 to 79, is enough for the health_drop reason below.
  EXPECT_EQ(s.health_before, 80);
  EXPECT_EQ(s.health_after, 79);
  EXPECT_EQ(s.urls_with_errors_before, 1u);
  // The finding outside the catalogue sits on page b and isn't counted as an error, or this would
  // be 2. It still appears among the new and the worsened findings.
  EXPECT_EQ(s.urls_with_errors_after, 1u);
  EXPECT_EQ(s.urls_with_notices_after, 3u);
  EXPECT_EQ(s.urls_with_improvements_before, 1u);
  // Sorted by finding id before URL, hence page c ahead of page b. The plain filter moved from a
  // to b and is in neither list.
  EXPECT_EQ(s.new_findings, (std::vector<FindingRef>{{S + "b", "plugin.own_id"},
                                                    {S + "c", "response_codes.client_error_4xx"},
                                                    {S + "b", "security.missing_hsts"},
                                                    {S + "c", "security.missing_hsts"}}));
  EXPECT_EQ(s.resolved_findings, (std::vector<FindingRef>{{S + "a", "h1.missing"}, {S + "b", "url.too_long"}}));
  // The largest comes first and ties go by finding id. A finding that was absent before counts
  // from 0, and one that shrank, such as url.too_long, isn't listed.
  EXPECT_EQ(s.worsened_findings, (std::vector<WorsenedFinding>{{"security.missing_hsts", 1, 3},
                                                              {"plugin.own_id", 0, 1},
                                                              {"response_codes.client_error_4xx", 0, 1}}));
  EXPECT_EQ(s.reasons, (std::vector<std::string>{"health_drop", "new_error_type"}));
  EXPECT_TRUE(s.regression);
}

// The change summary and the comparison of two crawls reckon the findings
// that came and went alike: a finding that moves to another page is one new
// and one resolved; a log finding counts only when both crawls have
// imported logs.
TEST_F(ComparisonTest, TheFindingsThatCameAndWentAreReckonedOnce) {
  // Decides whether a crawl seems to have imported logs; every other read goes on to the wrapped
  // crawl. An empty summary is enough, as its presence is what counts.
  struct Logged : store::testing::ForwardingIo {
    Logged(store::CrawlFileIo& io, bool logs) : ForwardingIo(io), logs(logs) {}
    store::StoreResult<std::optional<store::LogImportSummary>> log_import_summary() override {
      if (logs) return std::optional<store::LogImportSummary>(store::LogImportSummary{});
      return std::optional<store::LogImportSummary>();
    }
    bool logs;
  };
  for (TestCrawl* c : {&before, &after}) c->add({page("a", "A"), page("b", "B")});
  ASSERT_TRUE(before.io().write_findings({{"page_titles.missing", S + "a", std::nullopt},
                                          {"logs.bot_error", S + "a", std::nullopt}}));
  ASSERT_TRUE(after.io().write_findings({{"page_titles.missing", S + "b", std::nullopt}}));
  for (const bool both : {false, true}) {
    SCOPED_TRACE(both ? "logs in both" : "logs in the baseline only");
    Logged baseline(before.io(), true), current(after.io(), both);
    auto changes = compare_findings(baseline, current);
    ASSERT_TRUE(changes) << changes.error().to_string();
    EXPECT_EQ(changes->new_findings, (std::vector<FindingRef>{{S + "b", "page_titles.missing"}}));
    std::vector<FindingRef> resolved = {{S + "a", "page_titles.missing"}};
    // Goes to the front because the list is sorted by finding id, and "logs." comes before
    // "page_titles.".
    if (both) resolved.insert(resolved.begin(), FindingRef{S + "a", "logs.bot_error"});
    EXPECT_EQ(changes->resolved_findings, resolved);
    EXPECT_EQ(changes->log_findings_left_out, !both);
    // The summary reads through the same wrapped readers, so it must leave out the log finding in
    // the same case as the direct comparison.
    auto s = build_change_summary(baseline, current);
    ASSERT_TRUE(s) << s.error().to_string();
    EXPECT_EQ(s->new_findings, changes->new_findings);
    EXPECT_EQ(s->resolved_findings, changes->resolved_findings);
  }
}

// A baseline whose read throws on its own thread fails the comparison
// with what it threw, on the thread that asked, as a read on that thread
// would: it does not end the program.
TEST_F(ComparisonTest, ABaselineReadThatThrowsFailsTheComparison) {
  struct Throwing : store::testing::ForwardingIo {
    using ForwardingIo::ForwardingIo;
    // Throws instead of returning a failed result, so the exception itself has to cross from the
    // reading thread to the caller with its type intact.
    store::StoreResult<std::vector<store::Finding>> all_findings() override {
      throw std::runtime_error("the baseline went away");
    }
  };
  before.add({page("a", "A")});
  after.add({page("a", "A")});
  Throwing baseline(before.io());
  EXPECT_THROW((void)compare_findings(baseline, after.io()), std::runtime_error);
}

// A process at its thread limit cannot start the thread that reads the
// baseline: the baseline is read all the same, so nothing reads as new that
// was there before, on every path that reads both crawls.
TEST_F(ComparisonTest, ABaselineWhoseThreadCannotStartIsReadAllTheSame) {
  before.add({page("a", "Old"), page("gone", "G")});
  after.add({page("a", "New"), page("new", "N")});
  ASSERT_TRUE(before.io().write_findings({{"page_titles.missing", S + "gone", std::nullopt}}));
  ASSERT_TRUE(after.io().write_findings({{"page_titles.missing", S + "new", std::nullopt}}));
  auto findings = [&] { return compare_findings(before.io(), after.io()); };
  // The reference results must be taken before the object that refuses the thread starts exists,
  // while the baseline is still read on its own thread.
  const CrawlDiff whole_diff = diff();
  const ChangeSummary whole_summary = summary();
  const auto whole_findings = findings();
  ASSERT_TRUE(whole_findings);
  // Makes sure that the reference holds something from the baseline; two results that both missed
  // it would be equal and prove nothing.
  ASSERT_EQ(whole_diff.removed_urls, std::vector<std::string>{S + "gone"});
  ASSERT_EQ(whole_findings->resolved_findings.size(), 1u);

  // In force until the end of the test, and tied to the start that carries this name.
  core::async::FailedThreadStarts refused("reading the baseline crawl");
  const CrawlDiff d = diff();
  EXPECT_EQ(d.new_urls, whole_diff.new_urls);
  EXPECT_EQ(d.removed_urls, whole_diff.removed_urls);
  EXPECT_EQ(d.changed, whole_diff.changed);
  EXPECT_EQ(summary(), whole_summary);
  const auto f = findings();
  ASSERT_TRUE(f);
  EXPECT_EQ(*f, *whole_findings);
  // One refusal for each of the three calls above, which shows that each one really met the failed
  // start.
  EXPECT_EQ(refused.failed(), 3u);
}

TEST_F(ComparisonTest, WorsenedFindingsKeepTheTwentyLargest) {
  for (TestCrawl* c : {&before, &after}) c->add(page("a", "A"));
  std::vector<store::Finding> many;
  for (int id = 0; id < 25; ++id) {
    // Finding number id lies on id % 5 + 1 URLs, so each count from 1 to 5 belongs to five
    // findings.
    for (int u = 0; u <= id % 5; ++u) {
      // Starting at 10 keeps the numbers at two digits, so that sorting the ids as text gives the
      // numeric order.
      many.push_back({"plugin.id" + std::to_string(10 + id), S + "u" + std::to_string(u), std::nullopt});
    }
  }
  ASSERT_TRUE(after.io().write_findings(many));
  const ChangeSummary s = summary();
  ASSERT_EQ(s.worsened_findings.size(), 20u);
  // Five findings share the top count of 5, with ids 14, 19, 24, 29 and 34; the tie goes to the
  // lowest. The twenty kept have counts 5, 4, 3 and 2, so the last has 2 and those with 1 are cut.
  EXPECT_EQ(s.worsened_findings[0], (WorsenedFinding{"plugin.id14", 0, 5}));
  EXPECT_EQ(s.worsened_findings[19].after, 2u);
  // Without both health scores there is no health drop.
  EXPECT_TRUE(s.reasons.empty());
}

// A crawl whose analysis has not run holds 0 for the links it has not
// counted: its inlinks are not compared with the other crawl's (no change,
// no count), while its outlinks, counted as its pages were stored, are.
TEST(Comparison, TheInlinksOfACrawlNotYetAnalysedAreNotCompared) {
  using Counted = std::optional<std::uint64_t>;
  const struct {
    const char* name;
    bool baseline_pending;
    bool current_pending;
    std::vector<UrlChange> changed;
    std::uint64_t unchanged;
    // The number of URLs expected with an inlinks change; empty when the kind was not compared,
    // which is not the same as 0.
    Counted inlinks;
  } cases[] = {
      {"both analysed",
       false,
       false,
       {{S + "a",
         {{ChangeKind::title_changed, "A", "A2"},
          {ChangeKind::inlinks_changed, "4", "0"},
          {ChangeKind::outlinks_changed, "2", "3"}}},
        {S + "b", {{ChangeKind::inlinks_changed, "0", "5"}}}},
       0,
       2},
      {"current running",
       false,
       true,
       {{S + "a", {{ChangeKind::title_changed, "A", "A2"}, {ChangeKind::outlinks_changed, "2", "3"}}}},
       1,
       std::nullopt},
      {"baseline running",
       true,
       false,
       {{S + "a", {{ChangeKind::title_changed, "A", "A2"}, {ChangeKind::outlinks_changed, "2", "3"}}}},
       1,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestCrawl before, after;
    auto a = page("a", "A");
    a.inlinks = 4;
    a.outlinks = 2;
    // Keeps its inlinks at 0, which is a real change from 4 once both crawls are analysed, but a
    // figure not yet counted while one is running.
    auto a2 = page("a", "A2");
    a2.outlinks = 3;
    auto b2 = page("b", "B");
    // Page b differs in its inlinks alone, so it moves from changed to unchanged as soon as that
    // kind is left out.
    b2.inlinks = 5;
    before.add({a, page("b", "B")});
    after.add({a2, b2});
    for (auto [pending, crawl] : {std::pair{c.baseline_pending, &before}, std::pair{c.current_pending, &after}}) {
      if (pending) {
        // A crawl in the running state has no inlinks figure yet, and one such side is enough to
        // leave the kind out.
        ASSERT_TRUE(crawl->file().write_state_meta(store::CrawlState::running));
      }
    }
    auto d = diff_crawls(before.io(), after.io());
    ASSERT_TRUE(d) << d.error().to_string();
    EXPECT_EQ(d->changed, c.changed);
    EXPECT_EQ(d->unchanged, c.unchanged);
    const ChangeCounts counts = diff_counts(*d);
    EXPECT_EQ(counts[9], (std::pair<std::string, Counted>{"inlinks_changed", c.inlinks}));
    // One URL, page a with 2 against 3, in each case: outlinks are compared even while a crawl is
    // running.
    EXPECT_EQ(counts[10], (std::pair<std::string, Counted>{"outlinks_changed", 1}));
    auto summary = build_change_summary(before.io(), after.io());
    ASSERT_TRUE(summary) << summary.error().to_string();
    // The summary must carry the missing inlinks count through as empty, not turn it into 0.
    EXPECT_EQ(summary->counts, counts);
  }
}

}  // namespace
}  // namespace quarnel::analysis
