#include "analysis/site/post_crawl_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "analysis/site/fixture_site.h"
#include "store/findings.h"

namespace quarnel::analysis {
namespace {

using testing::kSite;
using testing::TestCrawl;

bool owned(const std::string& id) {
  return std::find(POST_CRAWL_FINDING_IDS.begin(), POST_CRAWL_FINDING_IDS.end(), id) !=
         POST_CRAWL_FINDING_IDS.end();
}

class PostCrawlTest : public ::testing::Test {
 protected:
  void load_fixture() {
    crawl.add(testing::fixture_pages());
    crawl.add_links(testing::fixture_links());
    ASSERT_TRUE(crawl.io().set_site_facts(testing::fixture_site_facts()));
  }
  store::StoreResult<void> run(store::CrawlReader& reader, store::CrawlWriter& writer) {
    progress.clear();
    return run_post_crawl_analysis(reader, writer, crawl.config(), [&](std::string_view label, float p) {
      progress.emplace_back(std::string(label), p);
    });
  }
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
  core::PageRecord page(const std::string& path) {
    auto r = crawl.io().page_record(kSite + path);
    EXPECT_TRUE(r && *r);
    return r && *r ? **r : core::PageRecord{};
  }

  TestCrawl crawl;
  std::vector<std::pair<std::string, float>> progress;
};

std::vector<store::Finding> sorted(std::vector<store::Finding> list) {
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    return std::tie(a.url, a.issue_id, a.detail) < std::tie(b.url, b.issue_id, b.detail);
  });
  return list;
}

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
      {"content.exact_duplicates", S + "shoes", "same content as " + S + "shoes"},
      {"links.internal_link_opportunities", S + "shoes", opportunity},
      {"page_titles.duplicate", S + "shoes", "shared with 1 other page(s)"},
      {"sitemaps.in_sitemap", S + "shoes", std::nullopt},
      {"content.exact_duplicates", S + "shoes-copy", "same content as " + S + "shoes"},
      {"links.internal_link_opportunities", S + "shoes-copy", opportunity},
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
  const std::string context = "Warm hats go well with red running shoes in the cold.";
  EXPECT_EQ(rows, (std::vector<store::LinkOpportunity>{
                      {S + "hats", S + "shoes", "red running shoes", "red running shoes", context, false},
                      {S + "hats", S + "shoes-copy", "red running shoes", "red running shoes", context,
                       false}}));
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
  EXPECT_EQ(copy.main_keyword, "red running shoes");
  EXPECT_FALSE(copy.near_duplicate_of);
  EXPECT_EQ(page("boots").near_duplicate_of, kSite + "boots-2");
  EXPECT_EQ(page("boots").near_duplicate_similarity, 1.0 - 8.0 / 64.0);
  EXPECT_EQ(page("hats").spelling_errors, std::vector<std::string>{"teh"});
  EXPECT_TRUE(page("hats").readability);
  EXPECT_FALSE(page("de").readability);
  // A non-indexable page without a stored reason gets one; stored ones stay.
  EXPECT_EQ(page("missing").indexability_reason, "4xx error");
  EXPECT_EQ(page("canon-a").indexability_reason, "Canonical points elsewhere");
}

}  // namespace
}  // namespace quarnel::analysis
