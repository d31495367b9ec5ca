/*
 * Checks phrase counting from two sides. The first three tests push literal texts through
 * count_text_ngrams and ngram_rows without any store; the last builds a small stored crawl and
 * goes through count_ngrams, so that choosing the source strings is covered too. Expected rows
 * read: phrase, number of words, occurrences, pages.
 */
#include "analysis/site/ngrams.h"

#include <gtest/gtest.h>

#include <set>

#include "analysis/site/test_crawl.h"

namespace quarnel::analysis {
namespace {

using testing::html_page;

// Every text is merged separately and so stands for one page: a phrase found in two texts has a
// page count of 2.
std::vector<NgramRow> of_texts(const std::vector<std::string>& texts, NgramOptions options) {
  NgramStats stats;
  for (const auto& t : texts) count_text_ngrams(stats, t, options, core::text::WordLanguage::unknown);
  return ngram_rows(std::move(stats), options);
}

// Bounds are passed on unchecked, so that tests can hand over lengths outside 1..4 or in the wrong
// order.
NgramOptions lengths(std::uint32_t lo, std::uint32_t hi, bool skip = false) {
  NgramOptions o;
  o.min_n = lo;
  o.max_n = hi;
  o.skip_stopwords = skip;
  return o;
}

TEST(Ngrams, CountsAndOrder) {
  // "the cat" begins and "cat and" ends with a stop word, so of all one- and two-word phrases only
  // "cat" is left.
  EXPECT_EQ(of_texts({"the cat and the cat"}, lengths(1, 2, true)),
            (std::vector<NgramRow>{{"cat", 1, 2, 1}}));
  // Among the three phrases counted twice the longer comes first, then "cat" precedes "the" by
  // bytes.
  EXPECT_EQ(of_texts({"the cat and the cat"}, lengths(1, 2)),
            (std::vector<NgramRow>{{"the cat", 2, 2, 1},
                                   {"cat", 1, 2, 1},
                                   {"the", 1, 2, 1},
                                   {"and the", 2, 1, 1},
                                   {"cat and", 2, 1, 1},
                                   {"and", 1, 1, 1}}));
  // Three occurrences in the first text and one in the second make 4 on 2 pages.
  EXPECT_EQ(of_texts({"red shoes red shoes red shoes", "red shoes"}, lengths(2, 2)).front(),
            (NgramRow{"red shoes", 2, 4, 2}));
  // German stop words do not drop a phrase; numbers are no words.
  EXPECT_EQ(of_texts({"der Hund 2024 und"}, lengths(1, 1, true)),
            (std::vector<NgramRow>{{"der", 1, 1, 1}, {"hund", 1, 1, 1}, {"und", 1, 1, 1}}));
}

// A Japanese sentence is counted in words: its 2-grams pair the
// dictionary's words, never two single kana or an ideograph cut from its
// word ("で す", "い 山"), and Latin text beside it keeps its words.
TEST(Ngrams, JapaneseTextIsCountedInWords) {
  const std::vector<NgramRow> rows = of_texts({"長い山旅に耐えるテントです"}, lengths(2, 2));
  // Without this, an empty result would satisfy all the absence checks below.
  ASSERT_FALSE(rows.empty());
  std::set<std::string> phrases;
  for (const NgramRow& row : rows) phrases.insert(row.ngram);
  for (const char* cut : {"で す", "い 山", "え る", "す 長", "に 耐"}) EXPECT_FALSE(phrases.contains(cut)) << cut;
  EXPECT_TRUE(phrases.contains("テント です"));
  const std::vector<NgramRow> mixed = of_texts({"Canon EOS テント"}, lengths(2, 2));
  // Three words give two pairs, one of them across the change of script; Latin words come out in
  // lower case.
  EXPECT_EQ(mixed, (std::vector<NgramRow>{{"canon eos", 2, 1, 1}, {"eos テント", 2, 1, 1}}));
}

TEST(Ngrams, PhraseLengthsCountAndLimit) {
  const std::string text = "one two three four five six";
  auto sizes = [&](NgramOptions o) {
    std::set<std::uint32_t> n;
    for (const auto& row : of_texts({text}, o)) n.insert(row.n);
    return n;
  };
  EXPECT_EQ(sizes(lengths(0, 0)), std::set<std::uint32_t>{1});
  // Both bounds are cut to 4, so only four-word phrases appear.
  EXPECT_EQ(sizes(lengths(5, 6)), std::set<std::uint32_t>{4});
  // The upper bound is below the lower and is raised to it.
  EXPECT_EQ(sizes(lengths(3, 1)), std::set<std::uint32_t>{3});
  NgramOptions o = lengths(1, 1);
  // Each of the six words occurs once, so a minimum of 2 removes them all, and 0 acts as 1 and
  // keeps them.
  o.min_count = 2;
  EXPECT_TRUE(of_texts({text}, o).empty());
  o.min_count = 0;
  EXPECT_EQ(of_texts({text}, o).size(), 6u);
  // Zero is a real limit here, distinct from leaving the limit unset.
  o.limit = 0;
  EXPECT_TRUE(of_texts({text}, o).empty());
}

TEST(Ngrams, SourcesOfAStoredCrawl) {
  testing::TestCrawl crawl;
  auto a = html_page("https://shop.test/a");
  a.data->text = "blue hats and blue hats";
  a.data->h1 = {"Blue hats"};
  a.data->h2 = {"warm", "hats"};
  crawl.add(a);
  crawl.add(testing::resource("https://shop.test/img.png", core::ResourceType::image));
  // Page a has two hyperlinks and an image link, whose anchor must not be counted; the last link
  // starts at a URL for which no page was added.
  crawl.add_links({testing::link("https://shop.test/a", "https://shop.test/b", core::LinkKind::hyperlink,
                                 false, "Blue"),
                   testing::link("https://shop.test/a", "https://shop.test/c", core::LinkKind::hyperlink,
                                 false, "hats"),
                   testing::link("https://shop.test/a", "https://shop.test/i.png", core::LinkKind::image,
                                 false, "image"),
                   testing::link("https://shop.test/gone", "https://shop.test/a", core::LinkKind::hyperlink,
                                 false, "gone page")});
  auto run = [&](std::vector<std::string> urls, NgramOptions o) {
    auto rows = count_ngrams(crawl.io(), urls, o);
    EXPECT_TRUE(rows) << (rows ? "" : rows.error().to_string());
    // EXPECT_TRUE does not leave the lambda, so the result is dereferenced only on success.
    return rows ? *rows : std::vector<NgramRow>{};
  };
  // An empty URL list means all stored pages; the image resource adds no phrase.
  EXPECT_EQ(run({}, lengths(2, 2)).front(), (NgramRow{"blue hats", 2, 2, 1}));
  // A URL listed twice counts twice.
  EXPECT_EQ(run({"https://shop.test/a", "https://shop.test/a"}, lengths(2, 2)).front(),
            (NgramRow{"blue hats", 2, 4, 2}));
  NgramOptions headings = lengths(1, 2);
  headings.source = NgramSource::headings;
  // No phrase spans two headings: "warm hats" is not one.
  const auto h = run({"https://shop.test/a"}, headings);
  // "hats" comes once from the H1 and once from an H2: two occurrences, yet one page, because the
  // headings share a table.
  EXPECT_EQ(h.front(), (NgramRow{"hats", 1, 2, 1}));
  EXPECT_TRUE(std::none_of(h.begin(), h.end(), [](const NgramRow& r) { return r.ngram == "warm hats"; }));
  NgramOptions anchors = lengths(1, 2);
  anchors.source = NgramSource::anchors;
  // Two-word phrases are allowed, but "blue" and "hats" are separate anchors and never join.
  EXPECT_EQ(run({"https://shop.test/a"}, anchors),
            (std::vector<NgramRow>{{"blue", 1, 1, 1}, {"hats", 1, 1, 1}}));
  // A URL the crawl does not hold still has its stored outgoing links read.
  EXPECT_EQ(run({"https://shop.test/gone"}, anchors).front().ngram, "gone page");
  // With text as the source the same URL yields no rows, and that is a success rather than an
  // error.
  EXPECT_TRUE(run({"https://shop.test/gone"}, lengths(1, 1)).empty());
}

}  // namespace
}  // namespace quarnel::analysis
