/*
 * Builds page summaries by hand with chosen hashes, runs the detection on them and compares
 * findings and result arrays exactly, order included. A change in the order of passes or in the
 * sorting therefore shows up here even if the same findings are raised. Page indexes in the
 * expectations are positions in each test's own vector.
 */
#include "analysis/site/duplicates.h"

#include <gtest/gtest.h>

#include "analysis/site/summary_builders.h"

namespace quarnel::analysis {
namespace {

using testing::page_summary;
using testing::with;
namespace flags = summary_flag;

const std::string S = "https://shop.test/";

// The default of 100 words clears the ten-word floor of the SimHash pass, and equal depths leave
// ranking to the page index. Tests of identical content set content_key themselves.
PageSummary content(const std::string& url, std::uint64_t simhash, std::uint32_t words = 100,
                    std::uint32_t depth = 1) {
  auto p = page_summary(url);
  p.simhash = simhash;
  p.word_count = words;
  p.depth = depth;
  return p;
}

// Keeps the order of the findings, so order can still be compared after filtering.
std::vector<Finding> only(const std::vector<Finding>& all, const std::string& id) {
  std::vector<Finding> out;
  for (const auto& f : all) {
    if (f.issue_id == id) out.push_back(f);
  }
  return out;
}

TEST(Duplicates, SharedFieldsOfIndexablePages) {
  std::vector<PageSummary> pages = {page_summary(S + "a"), page_summary(S + "b"),
                                    with(page_summary(S + "c"), 0, flags::is_indexable)};
  // The two titles differ in case and outer spaces and must still get one fingerprint for the
  // expected group to form.
  pages[0].title_hash = text_fingerprint("Shop");
  pages[1].title_hash = text_fingerprint(" shop ");
  // Page c shares the title but is not indexable. If it were counted, the details would say 2
  // other pages and c would have a finding of its own.
  pages[2].title_hash = pages[0].title_hash;
  pages[0].h2_hash = pages[1].h2_hash = 77;
  std::vector<Finding> findings;
  detect_duplicates(pages, 0.85, findings);
  // Titles come before h2 because findings are raised field by field, and within a field in page
  // order.
  const std::vector<Finding> expected = {
      {"page_titles.duplicate", S + "a", "shared with 1 other page(s)"},
      {"page_titles.duplicate", S + "b", "shared with 1 other page(s)"},
      {"h2.duplicate", S + "a", "shared with 1 other page(s)"},
      {"h2.duplicate", S + "b", "shared with 1 other page(s)"},
  };
  EXPECT_EQ(findings, expected);
}

TEST(Duplicates, IdenticalContentGoesToTheShallowestPage) {
  // Depths 2, 1, 1: the representative is page 1.
  std::vector<PageSummary> pages = {content(S + "a", 0, 50, 2), content(S + "b", 0, 50, 1),
                                    content(S + "c", 0, 50, 1)};
  for (auto& p : pages) p.content_key = 42;
  std::vector<Finding> findings;
  const auto r = detect_duplicates(pages, 0.85, findings);
  EXPECT_EQ(r.duplicate_of, (std::vector<PageIndex>{1, kNoPage, 1}));
  // The representative is identical to the best of the others, not to itself.
  EXPECT_EQ(r.identical_to, (std::vector<PageIndex>{1, 2, 1}));
  const std::vector<Finding> expected = {
      {"content.exact_duplicates", S + "a", "same content as " + S + "b"},
      {"content.exact_duplicates", S + "b", "same content as " + S + "c"},
      {"content.exact_duplicates", S + "c", "same content as " + S + "b"},
  };
  EXPECT_EQ(findings, expected);
}

TEST(Duplicates, CopiesAndShortPagesStayOutOfTheNearSearch) {
  // Page c would lie 1 bit from both a and d, closer than they are to each other, so a broken word
  // floor would make both point at c. Page d has exactly ten words and is just let in.
  std::vector<PageSummary> pages = {content(S + "a", 0xF0F0, 50), content(S + "b", 0xF0F0, 50),
                                    content(S + "c", 0xF0F1, 9), content(S + "d", 0xF0F3, 10)};
  pages[0].content_key = pages[1].content_key = 5;  // b copies a
  std::vector<Finding> findings;
  const auto r = detect_duplicates(pages, 0.85, findings);
  // b is a copy; c has 9 words; a and d are 2 bits apart.
  EXPECT_EQ(r.near_duplicate_of, (std::vector<PageIndex>{3, kNoPage, kNoPage, 0}));
  EXPECT_EQ(r.near_duplicate_similarity[0], 1.0 - 2.0 / 64.0);
  // Pages a and b also raise exact-duplicate findings, so these are filtered out first. The
  // similarity is 1 - 2/64 = 0.96875, printed as 97%.
  EXPECT_EQ(only(findings, "content.near_duplicates"),
            (std::vector<Finding>{{"content.near_duplicates", S + "a", "97% similar to " + S + "d"},
                                  {"content.near_duplicates", S + "d", "97% similar to " + S + "a"}}));
}

TEST(Duplicates, IdenticalSimhashesPointAtEachOther) {
  std::vector<PageSummary> pages = {content(S + "a", 99), content(S + "b", 99)};
  std::vector<Finding> findings;
  const auto r = detect_duplicates(pages, 0.85, findings);
  // Both pages fall in one run, which leaves a single distinct hash and no neighbour search; the
  // links and the 1.0 come from the run itself.
  EXPECT_EQ(r.near_duplicate_of, (std::vector<PageIndex>{1, 0}));
  EXPECT_EQ(r.near_duplicate_similarity, (std::vector<double>{1.0, 1.0}));
  EXPECT_EQ(findings,
            (std::vector<Finding>{{"content.near_duplicates", S + "a", "100% similar to " + S + "b"},
                                  {"content.near_duplicates", S + "b", "100% similar to " + S + "a"}}));
}

TEST(Duplicates, Thresholds) {
  const std::uint64_t base = 0xFFFF'0000'FFFF'0000ull;
  // The mask 0x1FF flips nine bits and 0x3FF flips ten, which puts the two hashes on either side
  // of the limit of 9 for 0.85.
  const std::uint64_t nine_bits = base ^ 0x1FFull;
  const std::uint64_t ten_bits = base ^ 0x3FFull;
  struct Case {
    double s;
    std::uint64_t other;
    PageIndex partner;
    std::string detail;
  };
  // The last case flips all 64 bits: at threshold 0 the page still has a partner, so a similarity
  // of 0 alone does not mean that there is none. At 1.0 the largest distance is 0 and different
  // hashes are not searched.
  const std::vector<Case> cases = {
      {0.85, nine_bits, 1, "86% similar to " + S + "b"},
      {0.85, ten_bits, kNoPage, ""},
      {1.0, nine_bits, kNoPage, ""},
      {0.0, ~base, 1, "0% similar to " + S + "b"},
  };
  for (const Case& c : cases) {
    std::vector<PageSummary> pages = {content(S + "a", base), content(S + "b", c.other)};
    std::vector<Finding> findings;
    const auto r = detect_duplicates(pages, c.s, findings);
    EXPECT_EQ(r.near_duplicate_of[0], c.partner) << c.s;
    if (c.partner != kNoPage) {
      ASSERT_FALSE(findings.empty());
      // The first finding belongs to page a, because near duplicates are reported in page order.
      EXPECT_EQ(findings[0].detail, c.detail);
    } else {
      EXPECT_TRUE(findings.empty());
    }
  }
  EXPECT_EQ(near_duplicate_distance(0.85), 9u);
  // 0.984375 is exactly 63/64, so one differing bit still meets it, while 0.99 allows none. A
  // negative threshold is capped at 64 bits.
  EXPECT_EQ(near_duplicate_distance(0.984375), 1u);
  EXPECT_EQ(near_duplicate_distance(0.99), 0u);
  EXPECT_EQ(near_duplicate_distance(0.0), 64u);
  EXPECT_EQ(near_duplicate_distance(-1.0), 64u);
}

TEST(Duplicates, OnePageOrNoneGivesNothing) {
  // One page forms runs of length one, which raise nothing; with no pages the runs are never
  // visited.
  for (std::size_t n : {0u, 1u}) {
    std::vector<PageSummary> pages(n, content(S, 5));
    std::vector<Finding> findings;
    const auto r = detect_duplicates(pages, 0.85, findings);
    EXPECT_TRUE(findings.empty());
    EXPECT_EQ(r.near_duplicate_of, std::vector<PageIndex>(n, kNoPage));
  }
}

TEST(Cannibalization, GroupsOfOneKey) {
  std::vector<PageSummary> pages;
  // The index of a page is the place of its letter, so 0 is a and 4 is e in the pairs below.
  for (char c : std::string("abcdefg")) pages.push_back(page_summary(S + c));
  auto run = [&](std::vector<std::pair<std::uint64_t, PageIndex>> pairs) {
    std::vector<Finding> findings;
    cannibalization_findings(std::move(pairs), pages, findings);
    return findings;
  };
  // Key 8 has a single page, so page c gets no finding.
  EXPECT_EQ(run({{7, 0}, {7, 1}, {8, 2}}),
            (std::vector<Finding>{{"content.keyword_cannibalization", S + "a", S + "b"},
                                  {"content.keyword_cannibalization", S + "b", S + "a"}}));
  // The pairs come in mixed order; the findings must still start with page a. Three others fit in
  // full, so there is no count.
  const auto four = run({{1, 3}, {1, 0}, {1, 2}, {1, 1}});
  EXPECT_EQ(four[0].detail, S + "b, " + S + "c, " + S + "d");
  const auto five = run({{1, 4}, {1, 3}, {1, 0}, {1, 2}, {1, 1}});
  ASSERT_EQ(five.size(), 5u);
  EXPECT_EQ(five[0].detail, "4 other pages, e.g. " + S + "b, " + S + "c, " + S + "d");
  // Page e stands last in its run, so its three examples are the first three pages, without e
  // itself.
  EXPECT_EQ(five[4].detail, "4 other pages, e.g. " + S + "a, " + S + "b, " + S + "c");
  EXPECT_TRUE(run({}).empty());
}

}  // namespace
}  // namespace quarnel::analysis
