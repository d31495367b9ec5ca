/*
 * Runs the whole post-crawl analysis on small crawls and checks what it leaves in the crawl file:
 * page values, findings and link-opportunity rows. A test stores pages, links and site facts in a
 * TestCrawl, calls run_post_crawl_analysis with a reader and a writer, and reads the result back
 * through the crawl's own io. Several tests reach one crawl by two routes (stored summaries or
 * bare records, URL ids or URL texts, a first or a second run) and compare the outcomes.
 * Forwarding readers and writers stand between the analysis and the file to count calls or to make
 * one fail.
 */
#include "analysis/site/post_crawl_analysis.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "analysis/page_completion.h"
#include "analysis/main_keyword.h"
#include "analysis/page_summary_codec.h"
#include "analysis/site/fixture_site.h"
#include "analysis/site/forwarding_io.h"
#include "analysis/site/url_index.h"
#include "core/text/chinese_word_list.h"
#include "testing/oracle.h"
#include "testing/program_run.h"
#include "store/findings.h"
#include "store/test_support.h"

namespace quarnel::analysis {
namespace {

using testing::kSite;
using testing::TestCrawl;

// A run replaces the findings under these ids and keeps those under other ids, so a test that
// compares a run's full output filters by this first.
bool owned(const std::string& id) {
  return std::find(POST_CRAWL_FINDING_IDS.begin(), POST_CRAWL_FINDING_IDS.end(), id) !=
         POST_CRAWL_FINDING_IDS.end();
}

// Holds one crawl and the progress of its latest run. The steps go in order: load the pages, links
// and facts, run, then read back. Tests that need a second crawl to compare with create their own
// TestCrawl.
class PostCrawlTest : public ::testing::Test {
 protected:
  // An ASSERT here leaves this helper but not the test that called it. The site facts matter
  // because the analysis calls geo_site_findings only when the reader returns some.
  void load_fixture() {
    crawl.add(testing::fixture_pages());
    crawl.add_links(testing::fixture_links());
    ASSERT_TRUE(crawl.io().set_site_facts(testing::fixture_site_facts()));
  }
  // Returns the result instead of asserting on it, so that tests of failing runs can look at the
  // error. The progress is cleared first and filled as the run goes, so after a failure its last
  // entry names the step in which the run ended.
  store::StoreResult<void> run(store::CrawlReader& reader, store::CrawlWriter& writer) {
    progress.clear();
    return run_post_crawl_analysis(reader, writer, crawl.config(), [&](std::string_view label, float p) {
      progress.emplace_back(std::string(label), p);
    });
  }
  // Uses the crawl's own io as both reader and writer and expects success. As in load_fixture, a
  // fatal failure ends the helper and not the calling test.
  void run() {
    auto r = run(crawl.io(), crawl.io());
    ASSERT_TRUE(r) << r.error().to_string();
  }
  std::vector<store::Finding> owned_findings() {
    std::vector<store::Finding> out;
    for (auto& f : crawl.findings()) {
      if (owned(f.issue_id)) out.push_back(f);
    }
    return out;
  }
  // A function that returns a value cannot use ASSERT. A read that fails or finds no page is
  // recorded as a failure and gives an empty record, so the caller's own checks still run without
  // dereferencing an empty optional.
  core::PageRecord page(const std::string& path) {
    auto r = crawl.io().page_record(kSite + path);
    EXPECT_TRUE(r && *r);
    return r && *r ? **r : core::PageRecord{};
  }

  TestCrawl crawl;
  std::vector<std::pair<std::string, float>> progress;
};

// Gives both sides of a comparison one order, so expected lists can be written page by page. A
// finding without a detail sorts before one with a detail, as an empty optional is less than a
// filled one.
std::vector<store::Finding> sorted(std::vector<store::Finding> list) {
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    return std::tie(a.url, a.issue_id, a.detail) < std::tie(b.url, b.issue_id, b.detail);
  });
  return list;
}

// Compares the complete list of owned findings, so a surplus finding fails the test just as a
// missing one does. The 88% of the two boots pages is the similarity 0.875, which
// FixtureCrawlPageValues checks as a stored value, rounded for the text.
TEST_F(PostCrawlTest, FixtureCrawlFindings) {
  load_fixture();
  run();
  const std::string S = kSite;
  const std::string opportunity = "1 page(s) mention \"red running shoes\" without linking";
  const std::vector<store::Finding> expected = {
      // Home page.
      {"geo.llms_txt_missing", S, std::nullopt},
      {"images.broken_images", S, S + "logo.png"},
      {"links.to_client_error", S, S + "missing"},
      {"links.to_non_indexable", S, S + "canon-a, " + S + "noindex"},
      {"links.to_redirect", S, S + "old, " + S + "older"},
      {"sitemaps.in_sitemap", S, std::nullopt},
      // Identical content and title; the keyword is mentioned on the hats page.
      {"content.exact_duplicates", S + "shoes", "same content as " + S + "shoes-copy"},
      {"links.internal_link_opportunities", S + "shoes", opportunity},
      {"page_titles.duplicate", S + "shoes", "shared with 1 other page(s)"},
      {"sitemaps.in_sitemap", S + "shoes", std::nullopt},
      {"content.exact_duplicates", S + "shoes-copy", "same content as " + S + "shoes"},
      {"page_titles.duplicate", S + "shoes-copy", "shared with 1 other page(s)"},
      {"sitemaps.not_in_sitemap", S + "shoes-copy", std::nullopt},
      // A misspelling, and a nofollow link from the noindex page.
      {"content.spelling_errors", S + "hats", "teh"},
      {"links.follow_and_nofollow_inlinks", S + "hats", "1 follow, 1 nofollow"},
      {"sitemaps.not_in_sitemap", S + "hats", std::nullopt},
      {"response_codes.redirect_chain", S + "older", "2 redirects"},
      // One word apart: near duplicates with one main keyword.
      {"content.keyword_cannibalization", S + "boots", S + "boots-2"},
      {"content.near_duplicates", S + "boots", "88% similar to " + S + "boots-2"},
      {"sitemaps.not_in_sitemap", S + "boots", std::nullopt},
      {"content.keyword_cannibalization", S + "boots-2", S + "boots"},
      {"content.near_duplicates", S + "boots-2", "88% similar to " + S + "boots"},
      {"sitemaps.not_in_sitemap", S + "boots-2", std::nullopt},
      {"sitemaps.in_sitemap", S + "missing", std::nullopt},
      {"sitemaps.non_200_in_sitemap", S + "missing", "status 404"},
      {"canonicals.canonical_loop", S + "canon-a", "loops through " + S + "canon-b"},
      {"canonicals.canonical_loop", S + "canon-b", "loops through " + S + "canon-a"},
      {"canonicals.unlinked", S + "canon-b", "only reachable through canonical declarations"},
      {"hreflang.missing_return_links", S + "en", S + "de"},
      {"sitemaps.not_in_sitemap", S + "en", std::nullopt},
      {"sitemaps.not_in_sitemap", S + "de", std::nullopt},
      {"geo.ai_bots_blocked", S + "private/page", "GPTBot"},
      {"geo.bot_gptbot", S + "private/page", std::nullopt},
      {"sitemaps.not_in_sitemap", S + "private/page", std::nullopt},
      {"sitemaps.in_sitemap", S + "orphan", std::nullopt},
      {"sitemaps.orphan_urls", S + "orphan", std::nullopt},
  };
  EXPECT_EQ(sorted(owned_findings()), sorted(expected));

  std::vector<store::LinkOpportunity> rows;
  ASSERT_TRUE(crawl.io().all_link_opportunities([&](const store::LinkOpportunity& row) {
    rows.push_back(row);
    return true;
  }));
  // The context is the full sentence around the mention, while the anchor in the row is the
  // keyword in the page's own lower-case writing.
  const std::string context = "Warm hats go well with red running shoes in the cold.";
  // The copy one level deeper is no target of its own.
  EXPECT_EQ(rows, (std::vector<store::LinkOpportunity>{
                      {S + "hats", S + "shoes", "red running shoes", "red running shoes", context, false}}));
}

// The crawl's stored link texts reach the search: a list page whose only
// mention of the keyword is the text of its link to the copy proposes
// nothing, while the hats page's prose still does.
TEST_F(PostCrawlTest, MentionsInsideStoredLinkTextsAreNoOpportunities) {
  load_fixture();
  const std::string S = kSite;
  crawl.add(testing::fixture_page("list", "All products", "All products",
                                  "Red running shoes copy\nAll our products in one place."));
  // The anchor given here repeats the first line of the list page's text. From the page text alone
  // that line reads like prose; the stored anchor is what tells the search that the words already
  // belong to a link.
  crawl.add_links({testing::link(S + "list", S + "shoes-copy", core::LinkKind::hyperlink, false,
                                 "Red running shoes copy"),
                   testing::link(S, S + "list")});
  run();
  std::vector<std::string> sources;
  ASSERT_TRUE(crawl.io().all_link_opportunities([&](const store::LinkOpportunity& row) {
    sources.push_back(row.source + " > " + row.target);
    return true;
  }));
  // Source and target are enough here: a row from the list page would show up as a second entry,
  // whatever its context.
  EXPECT_EQ(sources, (std::vector<std::string>{S + "hats > " + S + "shoes"}));
}

// A shop whose boots category is also crawled under a sorting and a
// tracking address, both copies of it: the copies are no link targets, and
// a page that links any of the three addresses links the category.
TEST_F(PostCrawlTest, OpportunitiesLinkThePageNotItsCopies) {
  const std::string S = kSite;
  const std::string boots = "Hiking boots for every trail: leather and fabric boots with firm soles, "
                            "chosen by our team and tested on the hills before they reach the shop.";
  // Besides the category and its copies, three pages name hiking boots: the newsletter, the trail
  // tips and the about page. The first links the tracking address and the second the category
  // itself, so both count as linking it. That leaves one of the three, the about page, as a
  // source.
  std::vector<core::PageRecord> pages = {
      testing::fixture_page("", "Trail Shop", "Welcome to the trail shop", "Everything for the trail.", 0),
      testing::fixture_page("c/boots/", "Hiking Boots | Trail Shop", "Hiking boots", boots),
      testing::fixture_page("c/boots/?sort=price", "Hiking Boots | Trail Shop", "Hiking boots", boots, 2),
      testing::fixture_page("c/boots/?utm_source=newsletter&utm_medium=email", "Hiking Boots | Trail Shop",
                            "Hiking boots", boots, 2),
      testing::fixture_page("newsletter", "Newsletter", "This week",
                            "This week we have new hiking boots for the autumn."),
      testing::fixture_page("blog/trail-tips", "Trail Tips", "Tips for the trail",
                            "Before a long walk, break in our other hiking boots."),
      testing::fixture_page("about", "About Us", "About the shop", "We started by selling hiking boots in a barn."),
  };
  crawl.add(pages);
  crawl.add_links({
      testing::link(S, S + "c/boots/"),
      testing::link(S, S + "newsletter"),
      testing::link(S, S + "blog/trail-tips"),
      testing::link(S, S + "about"),
      testing::link(S + "c/boots/", S + "c/boots/?sort=price"),
      testing::link(S + "newsletter", S + "c/boots/?utm_source=newsletter&utm_medium=email"),
      testing::link(S + "blog/trail-tips", S + "c/boots/"),
  });
  run();
  std::vector<std::string> rows;
  ASSERT_TRUE(crawl.io().all_link_opportunities([&](const store::LinkOpportunity& row) {
    rows.push_back(row.source + " > " + row.target + ": " + row.context);
    return true;
  }));
  EXPECT_EQ(rows, std::vector<std::string>{S + "about > " + S + "c/boots/: We started by selling hiking boots in a barn."});
  // The number in the finding has to agree with the rows: one row above, so one page here, raised
  // on the category's own address and on neither copy.
  EXPECT_EQ(crawl.findings_with_prefix("links.internal_link_opportunities"),
            (std::vector<store::Finding>{{"links.internal_link_opportunities", S + "c/boots/",
                                          "1 page(s) mention \"hiking boots\" without linking"}}));
}

// Twins of one small site in English, Japanese and Chinese: a page whose
// keyword three other pages name in a sentence without linking it. Each
// language raises the same opportunities, the keyword found by the words it
// was made of and the context cut at the sentence's own full stop.
TEST(PostCrawlAnalysis, ChineseAndJapanesePagesRaiseTheOpportunitiesOfTheirEnglishTwins) {
  const std::string S = kSite;
  struct Twin {
    const char* name;
    std::optional<std::string> lang;
    const char* title;
    const char* h1;
    // The words of the main keyword, joined by single spaces, also where the language writes none.
    // The keyword in the rows and the text of the finding use this form.
    const char* keyword;
    // Per source: its text, and the sentence that is the context.
    std::vector<std::pair<std::string, std::string>> sources;
  };
  const std::vector<Twin> twins = {
      {"English", "en", "Hiking Gear | Trail Shop", "Hiking gear", "hiking gear",
       {{"We went to the hills last week. Good hiking gear made the trip easy. The weather was fine.",
         "Good hiking gear made the trip easy."},
        {"New hiking gear is on our shelves! Come and see.", "New hiking gear is on our shelves!"},
        {"Will you buy hiking gear before winter? We have many kinds.", "Will you buy hiking gear before winter?"}}},
      {"Japanese", "ja", "登山用品 | 山の店", "登山用品", "登山 用品",
       {{"先週は山に行きました。良い登山用品で旅が楽になりました。天気も良かった。",
         "良い登山用品で旅が楽になりました。"},
        {"店の棚には新しい登山用品が並んでいます！ぜひ見てください。", "店の棚には新しい登山用品が並んでいます！"},
        {"冬の前に登山用品を揃えますか？種類はたくさんあります。", "冬の前に登山用品を揃えますか？"}}},
      {"Japanese without a language", std::nullopt, "文化と本棚 | 書店", "文化と本棚", "文化 と 本棚",
       {{"先週は町に行きました。文化と本棚の話を聞きました。楽しかった。", "文化と本棚の話を聞きました。"},
        {"新しい本を読みました！文化と本棚についての本です。", "文化と本棚についての本です。"},
        {"文化と本棚を知っていますか？ぜひ読んでください。", "文化と本棚を知っていますか？"}}},
      {"Chinese", "zh-CN", "轻量登山鞋 | 户外商店", "轻量登山鞋", "轻量 登山鞋",
       {{"上周我们去了山里。轻量登山鞋让旅途更轻松。天气也很好。", "轻量登山鞋让旅途更轻松。"},
        {"店里有新的轻量登山鞋！欢迎来看看。", "店里有新的轻量登山鞋！"},
        {"冬天之前买一双轻量登山鞋吗？我们有很多款式。", "冬天之前买一双轻量登山鞋吗？"}}},
      {"Chinese without a language", std::nullopt, "透气面料 | 户外商店", "透气面料", "透气 面料",
       {{"上周我们去了山里。透气面料让旅途更轻松。天气也很好。", "透气面料让旅途更轻松。"},
        {"店里有新的透气面料！欢迎来看看。", "店里有新的透气面料！"},
        {"冬天之前买透气面料吗？我们有很多款式。", "冬天之前买透气面料吗？"}}},
  };
  for (const Twin& twin : twins) {
    SCOPED_TRACE(twin.name);
    // Each twin gets a crawl of its own, so the three mentions counted at the end come from that
    // twin's sources and no page of another language takes part.
    TestCrawl crawl;
    std::vector<core::PageRecord> pages = {testing::fixture_page("", "Home", "Home", "Welcome.", 0),
                                           testing::fixture_page("target", twin.title, twin.h1, twin.h1)};
    // The home page links the target and the sources, and the sources link nothing. No source
    // therefore counts as linking the target already, and each of the three must give a row.
    std::vector<core::Link> links = {testing::link(S, S + "target")};
    for (std::size_t i = 0; i < twin.sources.size(); ++i) {
      const std::string path = "source-" + std::to_string(i);
      pages.push_back(testing::fixture_page(path, "Note " + std::to_string(i), "Note " + std::to_string(i),
                                            twin.sources[i].first));
      links.push_back(testing::link(S, S + path));
    }
    // The language has to be set before the pages are added, since the analysis reads it from the
    // stored records. Twins without one leave it empty on all their pages, home included.
    for (core::PageRecord& page : pages) page.data->lang = twin.lang;
    crawl.add(pages);
    crawl.add_links(links);
    auto ran = run_post_crawl_analysis(crawl.io(), crawl.io(), crawl.config(), {});
    ASSERT_TRUE(ran) << ran.error().to_string();
    std::vector<store::LinkOpportunity> rows;
    ASSERT_TRUE(crawl.io().all_link_opportunities([&](const store::LinkOpportunity& row) {
      rows.push_back(row);
      return true;
    }));
    std::vector<store::LinkOpportunity> want;
    for (std::size_t i = 0; i < twin.sources.size(); ++i) {
      const std::string& context = twin.sources[i].second;
      // The anchor is the keyword as the page writes it: without spaces in
      // Chinese and Japanese.
      std::string anchor = twin.keyword;
      // This holds for a missing language too, because an empty optional differs from "en". So "透气
      // 面料" becomes "透气面料", while "hiking gear" keeps its space.
      if (twin.lang != std::optional<std::string>("en")) std::erase(anchor, ' ');
      want.push_back({S + "source-" + std::to_string(i), S + "target", twin.keyword, anchor, context, false});
    }
    // The comparison includes the order: the rows have to come back by source, from source-0 to
    // source-2.
    EXPECT_EQ(rows, want);
    EXPECT_EQ(crawl.findings_with_prefix("links.internal_link_opportunities"),
              (std::vector<store::Finding>{{"links.internal_link_opportunities", S + "target",
                                            "3 page(s) mention \"" + std::string(twin.keyword) +
                                                "\" without linking"}}));
  }
}

TEST_F(PostCrawlTest, FixtureCrawlPageValues) {
  load_fixture();
  run();
  const core::PageRecord home = page("");
  EXPECT_EQ(home.inlinks, 4u);  // shoes, hats, en, de
  EXPECT_EQ(home.unique_inlinks, 4u);
  EXPECT_EQ(home.outlinks, 14u);
  EXPECT_EQ(home.external_outlinks, 1u);
  EXPECT_TRUE(home.in_sitemap);
  EXPECT_EQ(home.link_score, 100.0);
  EXPECT_TRUE(home.title_px);

  const core::PageRecord copy = page("shoes-copy");
  EXPECT_EQ(copy.duplicate_of, kSite + "shoes");
  EXPECT_EQ(page("shoes").duplicate_of, kSite + "shoes-copy");  // both pages of the pair name the other
  EXPECT_EQ(copy.main_keyword, "red running shoes");
  // An exact copy is named in duplicate_of alone; near_duplicate_of stays empty for it, so one
  // pair is not reported both ways.
  EXPECT_FALSE(copy.near_duplicate_of);
  EXPECT_EQ(page("boots").near_duplicate_of, kSite + "boots-2");
  // 1 - 8/64 is 0.875, which a double holds exactly, so plain equality works here.
  EXPECT_EQ(page("boots").near_duplicate_similarity, 1.0 - 8.0 / 64.0);
  EXPECT_EQ(page("hats").spelling_errors, std::vector<std::string>{"teh"});
  EXPECT_TRUE(page("hats").readability);
  EXPECT_FALSE(page("de").readability);
  // A non-indexable page without a stored reason gets one; stored ones stay.
  EXPECT_EQ(page("missing").indexability_reason, "4xx error");
  EXPECT_EQ(page("canon-a").indexability_reason, "Canonical points elsewhere");
}

// Everything a reader sees of a crawl: records, findings, opportunity rows.
std::vector<std::string> everything(store::CrawlFileIo& io) {
  // Folds the three kinds of data into one list of texts, so that two crawls can be compared with
  // a single EXPECT_EQ. Records are written as full JSON, which lets a difference in any value
  // written there show up.
  std::vector<std::string> out;
  EXPECT_TRUE(io.all_page_records([&](const core::PageRecord& r) {
    out.push_back(core::write_page_record_json(r));
    return true;
  }));
  const auto findings = io.all_findings();
  EXPECT_TRUE(findings);
  for (const auto& f : *findings) out.push_back(f.issue_id + " " + f.url + " " + f.detail.value_or(""));
  EXPECT_TRUE(io.all_link_opportunities([&](const store::LinkOpportunity& o) {
    out.push_back(o.source + " " + o.target + " " + o.anchor + " " + o.context);
    return true;
  }));
  // Sorting makes the result independent of the order in which the rows were stored. Repeated
  // entries are kept, so a row written twice still makes two crawls differ.
  std::sort(out.begin(), out.end());
  return out;
}

// The fixture crawl as the per-page step stores it: each page with its summary.
void load_with_summaries(TestCrawl& crawl) {
  const auto start_urls = start_url_keys(crawl.config());
  for (core::PageRecord page : testing::fixture_pages()) {
    // complete_page_record returns the encoded summary, which is stored beside the record. The
    // analysis then takes the path that decodes summaries, while crawls filled by load_fixture
    // take the one that summarises the records.
    ASSERT_TRUE(crawl.file().write_page(page, complete_page_record(page, start_urls)));
  }
  crawl.add_links(testing::fixture_links());
  ASSERT_TRUE(crawl.io().set_site_facts(testing::fixture_site_facts()));
}

// Pages stored with the summaries of the per-page step, and pages stored
// without (an older file, another writer), end up the same; and an
// unchanged second run writes nothing either way.
TEST_F(PostCrawlTest, StoredSummariesAndRecordsGiveTheSameCrawl) {
  load_fixture();
  run();
  TestCrawl completed;
  load_with_summaries(completed);
  ASSERT_TRUE(run_post_crawl_analysis(completed.io(), completed.io(), completed.config(), nullptr));
  EXPECT_EQ(everything(completed.io()), everything(crawl.io()));
  // Takes the encoded bytes as they lie in the file, so even a record that decodes to the same
  // values but was encoded differently would be noticed. The comma expression adds the blob and
  // then returns true, which keeps the walk going.
  const auto blobs = [](TestCrawl& c) {
    std::vector<std::vector<std::uint8_t>> out;
    EXPECT_TRUE(c.file().all_page_blobs([&](store::StoredPage p) { return out.push_back(p.blob), true; }));
    return out;
  };
  const auto before = blobs(completed);
  ASSERT_TRUE(run_post_crawl_analysis(completed.io(), completed.io(), completed.config(), nullptr));
  EXPECT_EQ(blobs(completed), before);  // no record was written again
  EXPECT_EQ(everything(completed.io()), everything(crawl.io()));
}

// A stored summary that does not read counts as none: the page is summarised
// from its record, named once, and the crawl comes out as an undamaged one.
TEST_F(PostCrawlTest, ADamagedSummaryIsRebuiltFromItsRecord) {
  load_fixture();
  run();
  TestCrawl completed;
  load_with_summaries(completed);
  // Pages just written may still be pending in the store. The damage below is done through a
  // separate connection, which sees only what has reached the file.
  ASSERT_TRUE(completed.file().flush_pending());
  // Each damage is an SQL expression for the new value of the data column. The CASE in the hash
  // entry picks another byte when the old one is already ee, so the value is certain to change.
  const struct {
    const char* name;
    const char* damage;
  } kinds[] = {
      // || makes text: cast back, so that a flip stays a blob.
      {"first byte flipped", "CAST(x'ee' || substr(data, 2) AS BLOB)"},
      {"a byte flipped at the end", "CAST(substr(data, 1, length(data) - 1) || x'ee' AS BLOB)"},
      // Inside the fixed hashes (the H2 one among them), where a flip reads as
      // other values unless the checksum tells it.
      {"a byte flipped in a hash",
       "CAST(substr(data, 1, 29) || CASE WHEN substr(data, 30, 1) = x'ee' THEN x'ef' ELSE x'ee' END || "
       "substr(data, 31) AS BLOB)"},
      {"cut", "substr(data, 1, length(data) / 2)"},
      {"empty", "x''"},
      {"stored as text", "'not a summary'"},
  };
  std::vector<std::string> damaged_urls;
  {
    // The inner block ends the life of this connection before the analysis starts reading the same
    // file.
    auto db = store::testing::raw_open(completed.file().path());
    ASSERT_TRUE(db);
    for (std::size_t k = 0; k < std::size(kinds); ++k) {
      // For k from 0 to 5 this picks the summaries at offsets 1, 3, 5, 7, 9 and 11 in id order, so
      // intact ones lie between the damaged ones. The crawl needs at least twelve summaries for
      // this; with fewer, the last subquery would find no row and its update would change nothing.
      const std::string page = "(SELECT id FROM page_summaries ORDER BY id LIMIT 1 OFFSET " + std::to_string(2 * k + 1) + ")";
      damaged_urls.push_back(store::testing::query_text(*db, "SELECT url FROM urls WHERE id=" + page));
      ASSERT_TRUE(db->exec(std::string("UPDATE page_summaries SET data=") + kinds[k].damage + " WHERE id=" + page))
          << kinds[k].name;
    }
  }
  auto analysed = run_post_crawl_analysis(completed.io(), completed.io(), completed.config(), nullptr);
  ASSERT_TRUE(analysed) << analysed.error().to_string();
  EXPECT_EQ(everything(completed.io()), everything(crawl.io()));
  const auto damaged = completed.file().damaged_records();
  // One report per damaged summary: none is missed and none is named twice. The reports are
  // matched to the kinds by position, which works because the damage was done in rising id order
  // and the summaries are read in storage order.
  ASSERT_EQ(damaged.size(), std::size(kinds));
  for (std::size_t k = 0; k < damaged.size(); ++k) {
    SCOPED_TRACE(kinds[k].name);
    EXPECT_EQ(damaged[k].url, damaged_urls[k]);
    // The page itself is still analysed, from its record, so it does not count as left out.
    EXPECT_FALSE(damaged[k].left_out);
    EXPECT_EQ(store::damaged_record_warning(damaged[k]), "the stored summary of " + damaged_urls[k] +
                                                             " does not read (" + damaged[k].error +
                                                             "); it is rebuilt from the page's record");
  }
}

// A keyword cut by other segmenters than this machine's (ICU's break, in a
// summary stored before the mark, or one made where the word list was
// missing) is made again from the page's record, and the record's keyword
// with it; the opportunities are searched by today's words.
TEST(PostCrawlAnalysis, AKeywordOfOtherSegmentersIsMadeAgain) {
  // The stale keyword below has to differ from the one the installed word list gives, so the test
  // is meaningless on a machine without that list.
  QUARNEL_NEEDS_ORACLE(core::text::installed_chinese_words() != nullptr, "python3-jieba",
                       quarnel::testing::apt_install("python3-jieba"));
  const std::string S = kSite;
  const std::string icu_keyword = "轻 量 防水 登山鞋";
  // Turns a current summary into one of layout 3: the last nine bytes go (one byte of mark, eight
  // of checksum), the first byte becomes 3, and a new checksum of what is left is appended, lowest
  // byte first. The result is one byte shorter than the input. Without the new checksum the
  // summary would read as damaged, and the test would go through the damage path instead of the
  // one for outdated words.
  const auto layout_3 = [](std::vector<std::uint8_t> bytes) {
    bytes.resize(bytes.size() - 9);  // the mark and the checksum
    bytes[0] = 3;
    const std::uint64_t sum = XXH3_64bits(bytes.data(), bytes.size());
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(sum >> (8 * i)));
    return bytes;
  };
  // Clears one bit of the mark and encodes again, so the checksum fits the changed mark. The cast
  // is needed because ~ works on an int and the mark is a single byte.
  const auto without_word_list = [](std::vector<std::uint8_t> bytes) {
    PageSummary s = *decode_page_summary(bytes, "");
    s.segmenters &= static_cast<std::uint8_t>(~core::text::segmenter_mark::word_list);
    return encode_page_summary(s);
  };
  for (const bool old_layout : {true, false}) {
    SCOPED_TRACE(old_layout ? "layout 3" : "another mark");
    TestCrawl crawl;
    std::vector<core::PageRecord> pages = {
        testing::fixture_page("", "Home", "Home", "Welcome.", 0),
        testing::fixture_page("target", "轻量防水登山鞋 | 户外商店", "轻量防水登山鞋", "轻量防水登山鞋"),
        testing::fixture_page("source", "Note", "Note", "店里有新的轻量防水登山鞋！欢迎来看看。")};
    const auto start_urls = start_url_keys(crawl.config());
    for (core::PageRecord& page : pages) {
      page.data->lang = "zh-CN";
      std::vector<std::uint8_t> summary = complete_page_record(page, start_urls);
      // Only the target is made stale. The home page and the source keep their current summaries,
      // so the run mixes summaries that are used as stored with one that has to be made again.
      if (page.url == S + "target") {
        ASSERT_NE(page.main_keyword, icu_keyword);
        // As the older step stored it.
        PageSummary stale = *decode_page_summary(summary, page.url);
        stale.main_keyword = icu_keyword;
        // The record gets the old keyword as well as the summary. Otherwise it would hold the
        // right one from the start, and the check after the run could not tell whether the
        // analysis had written the record again.
        page.main_keyword = icu_keyword;
        summary = old_layout ? layout_3(encode_page_summary(stale)) : without_word_list(encode_page_summary(stale));
      }
      ASSERT_TRUE(crawl.file().write_page(page, summary));
    }
    crawl.add_links({testing::link(S, S + "target"), testing::link(S, S + "source")});
    auto ran = run_post_crawl_analysis(crawl.io(), crawl.io(), crawl.config(), {});
    ASSERT_TRUE(ran) << ran.error().to_string();
    const auto target = crawl.io().page_record(S + "target");
    ASSERT_TRUE(target && *target && (**target).data);
    // Compares with a keyword worked out afresh from the stored page data rather than with a fixed
    // text, so the test does not depend on how the installed list cuts these words.
    EXPECT_EQ((**target).main_keyword, page_main_keyword(*(**target).data));
    std::vector<store::LinkOpportunity> rows;
    ASSERT_TRUE(crawl.io().all_link_opportunities([&](const store::LinkOpportunity& row) {
      rows.push_back(row);
      return true;
    }));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].source, S + "source");
    EXPECT_EQ(rows[0].context, "店里有新的轻量防水登山鞋！");
  }
}

// A reader and writer that know no URL ids: the analysis then reads every
// record, follows links by their URL texts, searches one record after the
// other and writes changed records whole.
class NoIdsIo : public store::testing::ForwardingIo {
 public:
  using ForwardingIo::ForwardingIo;
  // Calls the base reader's version by name, past the forwarding one. Its pages come without URL
  // ids, and a single page whose id is not above 0 is enough to switch the whole run to URL texts.
  store::StoreResult<void> all_page_summaries(const std::function<bool(store::StoredSummary&)>& visitor) override {
    return CrawlReader::all_page_summaries(visitor);
  }
};

TEST_F(PostCrawlTest, URLIdsGiveWhatURLTextsGive) {
  load_fixture();
  run();
  TestCrawl texts;
  texts.add(testing::fixture_pages());
  texts.add_links(testing::fixture_links());
  ASSERT_TRUE(texts.io().set_site_facts(testing::fixture_site_facts()));
  // Wraps a second crawl with the same content. Links, opportunities and write-back now all go
  // through their URL-text branches, and the stored result must still equal that of the run by
  // ids.
  NoIdsIo io(texts.io());
  ASSERT_TRUE(run_post_crawl_analysis(io, io, texts.config(), nullptr));
  EXPECT_EQ(everything(texts.io()), everything(crawl.io()));
}

// Counts page writes, and can fail the site-facts read.
class WatchedIo : public store::testing::ForwardingIo {
 public:
  using ForwardingIo::ForwardingIo;
  int pages_written = 0;
  // Counts attempts, as does pages_written: both go up before the call is passed on or made to
  // fail. A count of 0 therefore means the analysis never got that far.
  int replacements = 0;
  bool fail_site_facts = false;
  bool fail_replace = false;

  store::StoreResult<void> write_page(const core::PageRecord& record) override {
    ++pages_written;
    return inner.write_page(record);
  }
  store::StoreResult<std::optional<core::SiteFacts>> site_facts() override {
    // The analysis reads the facts during the structure step, before its first write, so this
    // error tests a run that ends with nothing written.
    if (fail_site_facts) return core::fail(core::CoreError::storage("disk I/O error"));
    return inner.site_facts();
  }
  store::StoreResult<void> replace_findings(const std::vector<std::string>& prefixes,
                                            const std::vector<store::Finding>& findings) override {
    ++replacements;
    // Fails before the inner writer is called, so the findings in the file are not touched. By
    // then the write-back of the page values has already run, which makes this the late failure
    // beside the early one above.
    if (fail_replace) return core::fail(core::CoreError::storage("database is locked"));
    return inner.replace_findings(prefixes, findings);
  }
};

TEST_F(PostCrawlTest, EmptyCrawl) {
  // Owned findings of an earlier run go, others stay.
  ASSERT_TRUE(crawl.io().write_findings({{"geo.bot_ccbot", kSite, std::nullopt},
                                         {"sitemaps.orphan_urls", kSite + "x", std::nullopt},
                                         {"h1.missing", kSite, std::nullopt}}));
  ASSERT_TRUE(crawl.io().replace_link_opportunities({{kSite + "a", kSite + "b", "k", "k", "k", false}}));
  run();
  // Without pages each label is reported once, at its starting percentage, because the steps in
  // between come from loops that have nothing to visit. An empty crawl also takes the branches for
  // readers without URL ids, as the analysis requires at least one summary to go by ids.
  const std::vector<std::pair<std::string, float>> expected = {
      {"pages", 0},       {"links", 25},       {"duplicates", 50}, {"structure", 65},
      {"opportunities", 66}, {"pages-write", 75}, {"issues", 95},     {"done", 100}};
  EXPECT_EQ(progress, expected);
  EXPECT_EQ(crawl.findings(), (std::vector<store::Finding>{{"h1.missing", kSite, std::nullopt}}));
  int rows = 0;
  ASSERT_TRUE(crawl.io().all_link_opportunities([&](const auto&) { return ++rows, true; }));
  EXPECT_EQ(rows, 0);
}

TEST_F(PostCrawlTest, ASecondRunChangesNothing) {
  load_fixture();
  WatchedIo io(crawl.io());
  ASSERT_TRUE(run(io, io));
  // The fixture pages are stored without summaries, so the first run works out their own values
  // and writes those records whole.
  EXPECT_GT(io.pages_written, 10);
  const auto first = sorted(crawl.findings());
  // Set back to zero so that the next check counts the second run alone. That run finds the
  // records' own values and the fingerprints of their site values unchanged. It still replaces the
  // findings, which is why they are compared as well.
  io.pages_written = 0;
  ASSERT_TRUE(run(io, io));
  EXPECT_EQ(io.pages_written, 0);
  EXPECT_EQ(sorted(crawl.findings()), first);
}

TEST_F(PostCrawlTest, AcceptedFindingsStayAcceptedAcrossAReanalysis) {
  load_fixture();
  run();
  auto& access = crawl.io().access();
  // Without a URL the rule is accepted for the whole site; the next line accepts a rule for one
  // page only.
  ASSERT_TRUE(store::accept_finding(access, "sitemaps.not_in_sitemap", std::nullopt, "by design"));
  ASSERT_TRUE(store::accept_finding(access, "content.spelling_errors", kSite + "hats", "a name"));
  // Taken after accepting, so it lists what is still shown. If the second run brought accepted
  // findings back into view, the comparison below would fail.
  const auto visible = sorted(owned_findings());
  run();
  EXPECT_EQ(sorted(owned_findings()), visible);
  auto accepted = store::accepted_findings(access);
  ASSERT_TRUE(accepted);
  ASSERT_EQ(accepted->size(), 2u);
  EXPECT_EQ((*accepted)[0].rule, "content.spelling_errors");
  EXPECT_EQ((*accepted)[0].shelved_urls, 1);
  // Seven fixture pages are missing from the sitemap: shoes-copy, hats, boots, boots-2, en, de and
  // private/page. The count is read after the second run, so it covers findings that were written
  // anew.
  EXPECT_EQ((*accepted)[1].shelved_urls, 7);
}

TEST_F(PostCrawlTest, FailuresLeaveThePreviousFindings) {
  load_fixture();
  run();
  const auto before = sorted(crawl.findings());
  const auto home_before = page("");
  // The site facts cannot be read: no record rewritten, no finding cleared.
  ASSERT_TRUE(crawl.io().write_findings({{"links.to_redirect", kSite + "stale", std::nullopt}}));
  WatchedIo io(crawl.io());
  io.fail_site_facts = true;
  auto r = run(io, io);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "storage: disk I/O error");
  EXPECT_EQ(io.pages_written, 0);
  EXPECT_EQ(io.replacements, 0);
  EXPECT_EQ(progress.back().first, "structure");
  // The replacement of the findings fails: all of the previous ones stay.
  io.fail_site_facts = false;
  io.fail_replace = true;
  r = run(io, io);
  ASSERT_FALSE(r);
  auto after = crawl.findings();
  // The earlier findings plus the stale one. A replacement that had cleared or written part of the
  // list would give another number.
  EXPECT_EQ(after.size(), before.size() + 1);
}

TEST_F(PostCrawlTest, WriteBackProgress) {
  std::vector<core::PageRecord> pages;
  for (int i = 0; i < 5000; ++i) pages.push_back(testing::html_page(kSite + "p" + std::to_string(i)));
  crawl.add(pages);
  run();
  std::vector<float> writes;
  for (const auto& [label, p] : progress) {
    if (label == "pages-write") writes.push_back(p);
  }
  // The step reports once at its start and then after every 2048 pages: at 2048 and 4096 of 5000.
  // That gives 75 + 20 * 2048 / 5000 = 83.192 and 75 + 20 * 4096 / 5000 = 91.384. The remaining
  // 904 pages bring no further report.
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_FLOAT_EQ(writes[0], 75.0f);
  EXPECT_FLOAT_EQ(writes[1], 83.192f);
  EXPECT_FLOAT_EQ(writes[2], 91.384f);
  // Summaries report "pages" every 2048 of the 5000.
  EXPECT_EQ(progress[1], (std::pair<std::string, float>{"pages", 2048.0f / 5000.0f * 25.0f}));
}

// The stored link scores rank the fixture crawl's internal pages as
// networkx's pagerank does over the followed internal hyperlinks.
TEST_F(PostCrawlTest, LinkScoreRanksAgreeWithNetworkx) {
  QUARNEL_NEEDS_ORACLE(quarnel::testing::python_modules_available({"networkx"}), "python3-networkx",
                       quarnel::testing::apt_install("python3-networkx"));
  load_fixture();
  run();
  std::vector<core::PageRecord> internal;
  ASSERT_TRUE(crawl.io().all_page_records([&](const core::PageRecord& p) {
    if (p.is_internal) internal.push_back(p);
    return true;
  }));
  std::sort(internal.begin(), internal.end(), [](const auto& a, const auto& b) { return a.url < b.url; });
  std::map<std::string, int> node;
  // Numbers the pages from 0 by their position in the sorted list. The script prints its ranks in
  // the order of these numbers, so entry a of its output belongs to internal[a].
  for (const auto& p : internal) node.emplace(p.url, static_cast<int>(node.size()));
  std::string edges;
  for (const auto& l : testing::fixture_links()) {
    // Keeps the edges that should carry score: followed hyperlinks between two different internal
    // pages. The contains checks also protect the lookups below, since operator[] would add an
    // unknown URL as a new node and change the count handed to the script.
    if (l.kind != core::LinkKind::hyperlink || l.nofollow || !node.contains(l.from) ||
        !node.contains(l.to) || l.from == l.to) {
      continue;
    }
    edges += std::to_string(node[l.from]) + " " + std::to_string(node[l.to]) + "\n";
  }
  quarnel::testing::TempDir dir("quarnel-pagerank");
  const auto edge_file = dir.write("edges.txt", edges);
  // All nodes are added before the edges, so a page without links still gets a rank and a line of
  // output. A DiGraph keeps one edge per pair, so repeated links count once, and repr prints
  // enough digits to read the same double back. The tolerance is set below the 1e-12 that counts
  // as a tie further down.
  const auto script = dir.write("rank.py",
                                "import sys, networkx as nx\n"
                                "from networkx.algorithms.link_analysis import pagerank_alg\n"
                                "n = int(sys.argv[2])\n"
                                "g = nx.DiGraph()\n"
                                "g.add_nodes_from(range(n))\n"
                                "for line in open(sys.argv[1]):\n"
                                "    a, b = line.split()\n"
                                "    g.add_edge(int(a), int(b))\n"
                                "pr = pagerank_alg._pagerank_python(g, alpha=0.85, tol=1e-13, max_iter=1000)\n"
                                "for i in range(n):\n"
                                "    print(repr(pr[i]))\n");
  auto ran = quarnel::testing::run_program(
      {quarnel::testing::kDebianPython, script.string(), edge_file.string(), std::to_string(node.size())});
  ASSERT_TRUE(ran) << ran.error();
  ASSERT_EQ(ran->exit_code, 0) << ran->output;
  std::istringstream lines(ran->output);
  std::vector<double> theirs;
  for (double v; lines >> v;) theirs.push_back(v);
  // Reading stops at the first word that is not a number, so unexpected output from the script
  // shows up here as a wrong count.
  ASSERT_EQ(theirs.size(), internal.size());
  // Every pair of pages is in the same order by both; ties stay ties.
  for (std::size_t a = 0; a < internal.size(); ++a) {
    for (std::size_t b = 0; b < internal.size(); ++b) {
      // The two scores are on different scales: the home page has 100 here, while pagerank values
      // add up to 1. Only the sign of a difference and the ties can be compared, not the sizes.
      const double ours = *internal[a].link_score - *internal[b].link_score;
      const double peer = theirs[a] - theirs[b];
      if (std::abs(peer) < 1e-12) {
        EXPECT_NEAR(ours, 0.0, 1e-6) << internal[a].url << " vs " << internal[b].url;
      } else {
        // Both orders of a pair are visited, and that matters when our scores tie but the peer's
        // do not. With ours 0 and a negative peer both sides are false and the check passes; in
        // the swapped order the peer is positive and it fails.
        EXPECT_EQ(ours > 0, peer > 0) << internal[a].url << " vs " << internal[b].url;
      }
    }
  }
}

}  // namespace
}  // namespace quarnel::analysis
