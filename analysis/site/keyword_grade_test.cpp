#include "analysis/site/keyword_grade.h"

#include <gtest/gtest.h>

#include "analysis/main_keyword.h"
#include "analysis/site/test_crawl.h"
#include "core/text/word_break.h"

namespace quarnel::analysis {
namespace {

using testing::html_page;
const std::string S = "https://shop.test/";

std::string words(int n, const std::string& filler = "lorem") {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? " " : "") + filler;
  return out;
}

// A page that passes every check for "red shoes" but the length ones.
core::PageRecord good_page(const std::string& path = "red-shoes") {
  auto p = html_page(S + path);
  core::PageData& d = *p.data;
  d.titles = {"  ", "Red shoes for everyone"};
  d.h1 = {"Red shoes"};
  d.meta_descriptions = {"Buy red shoes online"};
  d.h2 = {"Shoes in red", "Care"};
  d.text = "red shoes " + words(196);  // 198 words: about 1 %
  d.word_count = 300;
  d.lang = "en";
  p.readability = 62.4;
  return p;
}

class KeywordGradeTest : public ::testing::Test {
 protected:
  ContentGrade grade(const std::string& url, std::optional<std::string> keyword = "red shoes") {
    auto g = grade_page_for_keyword(crawl.io(), url, keyword);
    EXPECT_TRUE(g) << (g ? "" : g.error().to_string());
    EXPECT_TRUE(g && *g);
    return g && *g ? **g : ContentGrade{};
  }
  const GradeCheck& find(const ContentGrade& g, const std::string& id) {
    for (const auto& c : g.checks) {
      if (c.id == id) return c;
    }
    static const GradeCheck none;
    ADD_FAILURE() << id;
    return none;
  }
  testing::TestCrawl crawl;
};

TEST_F(KeywordGradeTest, AllChecksOnAGoodPage) {
  auto p = good_page();
  crawl.add(p);
  crawl.add_links({testing::link(S, S + "red-shoes", core::LinkKind::hyperlink, false, "Shoes, red!"),
                   testing::link(S, S + "red-shoes", core::LinkKind::image, false, "red shoes")});
  const ContentGrade g = grade(S + "red-shoes");
  EXPECT_EQ(g.keyword, "red shoes");
  const std::vector<GradeCheck> want = {
      {"keyword_in_title", CheckStatus::pass, 15, "title: Red shoes for everyone"},
      {"keyword_at_title_start", CheckStatus::pass, 5, ""},
      {"keyword_in_h1", CheckStatus::pass, 15, "H1: Red shoes"},
      {"keyword_in_url", CheckStatus::pass, 10, "red-shoes"},
      {"keyword_in_meta_description", CheckStatus::pass, 10, ""},
      {"keyword_in_first_100_words", CheckStatus::pass, 10, ""},
      {"keyword_density", CheckStatus::pass, 10, "1 time(s), 1.0% of the words"},
      {"keyword_in_h2", CheckStatus::pass, 5, "1 of 2 H2"},
      {"keyword_in_image_alt", CheckStatus::skipped, 5, "0 of 0 images"},
      {"inlink_anchor_with_keyword", CheckStatus::pass, 5, "1 inlink(s)"},
      {"content_length", CheckStatus::pass, 5,
       "300 words (300 or more is expected without similar pages to compare)"},
      {"readability", CheckStatus::pass, 5, "Flesch reading ease 62"},
  };
  EXPECT_EQ(g.checks, want);
  EXPECT_EQ(g.score, 100);
  EXPECT_EQ(g.peers, 0u);
}

// The inlink-anchor check reads the page's inlinks: its own links to
// itself, whatever their anchor, are none.
TEST_F(KeywordGradeTest, ALinkToItselfIsNoInlink) {
  crawl.add(good_page());
  crawl.add_links({testing::link(S + "red-shoes", S + "red-shoes", core::LinkKind::hyperlink, false, "red shoes")});
  const GradeCheck& own = find(grade(S + "red-shoes"), "inlink_anchor_with_keyword");
  EXPECT_EQ(own.status, CheckStatus::fail);
  EXPECT_EQ(own.detail, "0 inlink(s)");
}

TEST_F(KeywordGradeTest, KeywordChoice) {
  auto p = good_page();
  p.main_keyword = "shoes";
  crawl.add(p);
  auto blank = grade(S + "red-shoes", "   ");
  EXPECT_EQ(blank.keyword, "shoes");
  auto digits = grade(S + "red-shoes", "2024");
  EXPECT_FALSE(digits.keyword);
  EXPECT_TRUE(digits.checks.empty());
  EXPECT_EQ(digits.score, 0);
  // Without a stored keyword, the page's own from title and H1.
  auto q = good_page("other");
  crawl.add(q);
  EXPECT_EQ(grade(S + "other", std::nullopt).keyword, "red shoes");
  // No record, or no page data: none.
  crawl.add(testing::resource(S + "img.png", core::ResourceType::image));
  for (const char* missing : {"nothing", "img.png"}) {
    auto g = grade_page_for_keyword(crawl.io(), S + missing, std::string("red"));
    ASSERT_TRUE(g);
    EXPECT_FALSE(*g);
  }
}

TEST_F(KeywordGradeTest, DensityUrlOrderAndSkips) {
  struct Case {
    int occurrences;
    std::string detail;
    CheckStatus status;
  };
  for (const Case& c : std::vector<Case>{{5, "5 time(s), 2.0% of the words", CheckStatus::pass},
                                         {8, "8 time(s), 3.2% of the words", CheckStatus::fail}}) {
    testing::TestCrawl local;
    auto p = good_page("shoes/red");
    std::string text;
    for (int i = 0; i < c.occurrences; ++i) text += "red shoes ";
    text += words(500 - 2 * c.occurrences);
    p.data->text = text;
    p.data->titles = {"Shoes red"};
    p.data->images = {core::ImageRef{}};
    local.add(p);
    auto g = grade_page_for_keyword(local.io(), S + "shoes/red", std::string("red shoes"));
    ASSERT_TRUE(g && *g);
    const auto& checks = (**g).checks;
    EXPECT_EQ(checks[6].detail, c.detail);
    EXPECT_EQ(checks[6].status, c.status);
    EXPECT_EQ(checks[0].status, CheckStatus::fail);  // the title has the words, not the phrase
    EXPECT_EQ(checks[3].status, CheckStatus::pass);  // the URL path has them in any order
    EXPECT_EQ(checks[8], (GradeCheck{"keyword_in_image_alt", CheckStatus::fail, 5, "0 of 1 images"}));
  }
  auto empty = good_page("empty");
  empty.data->text.clear();
  empty.readability.reset();
  crawl.add(empty);
  const auto g = grade(S + "empty");
  EXPECT_EQ(find(g, "keyword_density").status, CheckStatus::skipped);
  EXPECT_EQ(find(g, "keyword_density").detail, "0 time(s), 0.0% of the words");
  EXPECT_EQ(find(g, "readability"), (GradeCheck{"readability", CheckStatus::skipped, 5, ""}));
  EXPECT_EQ(find(g, "keyword_in_first_100_words").status, CheckStatus::fail);
}

TEST_F(KeywordGradeTest, SimilarPagesSetTheLengthAndTheRelatedTerms) {
  for (std::uint64_t count : {100u, 200u, 300u, 400u}) {
    auto peer = html_page(S + "peer" + std::to_string(count));
    peer.data->text = "red shoes with leather soles and leather laces";
    peer.data->word_count = count;
    crawl.add(peer);
  }
  auto external = html_page("https://other.test/red");
  external.is_internal = false;
  external.data->text = "red shoes";
  crawl.add(external);
  for (std::uint64_t w : {240u, 239u}) {
    auto p = good_page("p" + std::to_string(w));
    p.data->word_count = w;
    p.data->text = "red shoes with laces";
    crawl.add(p);
  }
  const auto pass = grade(S + "p240");
  EXPECT_EQ(pass.peers, 5u);  // four peers and the other graded page
  EXPECT_EQ(find(pass, "content_length").detail, "240 words, the median of 5 similar pages is 239");
  const auto fail = grade(S + "p239");
  EXPECT_EQ(find(fail, "content_length").status, CheckStatus::pass);  // 239 * 5 >= 240 * 4
  // Phrases on at least two similar pages that the page lacks, longer ones
  // first; none that repeats the keyword or starts or ends with a stop word.
  EXPECT_EQ(pass.related, (std::vector<std::string>{"shoes with leather", "soles and leather",
                                                    "leather laces", "leather soles", "leather",
                                                    "soles"}));
  auto japanese = good_page("ja");
  japanese.data->lang = "ja";
  crawl.add(japanese);
  EXPECT_TRUE(grade(S + "ja").related.empty());
}

// A Japanese page's keyword is read from its title and H1 as words: the
// grade finds "テント" where both say it, whether it asks for the page's
// own keyword or is given the word, and a text written without spaces
// holds it as a word.
TEST_F(KeywordGradeTest, AJapanesePageIsGradedByItsWords) {
  auto p = html_page(S + "tent");
  core::PageData& d = *p.data;
  d.titles = {"アルパイン テント 1 | 山の店"};
  d.h1 = {"アルパイン テント 1"};
  d.meta_descriptions = {"長い山旅に耐えるテントです"};
  d.text = "長い山旅に耐えるテントです。軽いテントを選ぶ。";
  d.lang = "ja";
  crawl.add(p);
  const ContentGrade own = grade(S + "tent", std::nullopt);
  EXPECT_EQ(own.keyword, "アルパイン テント");
  EXPECT_EQ(find(own, "keyword_in_title").status, CheckStatus::pass);
  EXPECT_EQ(find(own, "keyword_in_h1").status, CheckStatus::pass);
  const ContentGrade given = grade(S + "tent", "テント");
  EXPECT_EQ(given.keyword, "テント");
  EXPECT_EQ(find(given, "keyword_in_title").status, CheckStatus::pass);
  EXPECT_EQ(find(given, "keyword_in_h1").status, CheckStatus::pass);
  EXPECT_EQ(find(given, "keyword_in_meta_description").status, CheckStatus::pass);
  EXPECT_EQ(find(given, "keyword_in_first_100_words").status, CheckStatus::pass);
}

// A Japanese page without a declared language: its title, H1, text and the
// keyword are read by one word rule (its text holds kana), so the keyword
// of ideographs alone is found in each; the length is the page data's
// UAX #29 word count and says so.
TEST_F(KeywordGradeTest, AJapanesePageIsGradedByOneWordRule) {
  auto p = html_page(S + "shop");
  core::PageData& d = *p.data;
  d.titles = {"東京書店"};
  d.h1 = {"東京書店"};
  d.text = "東京書店で本を買いました。";
  for (int i = 0; i < 30; ++i) d.text += "本を読みます。";
  d.word_count = core::text::count_unicode_words(d.text);
  crawl.add(p);
  const ContentGrade g = grade(S + "shop", "東京書店");
  EXPECT_EQ(find(g, "keyword_in_title").status, CheckStatus::pass);
  EXPECT_EQ(find(g, "keyword_at_title_start").status, CheckStatus::pass);
  EXPECT_EQ(find(g, "keyword_in_h1").status, CheckStatus::pass);
  EXPECT_EQ(find(g, "keyword_density").detail, "1 time(s), 1.6% of the words");
  EXPECT_EQ(find(g, "keyword_density").status, CheckStatus::pass);
  EXPECT_EQ(find(g, "content_length").detail,
            std::to_string(d.word_count) + " words by UAX #29 (300 or more is expected without similar pages to compare)");
}

// A keyword stored by other segmenters (ICU's break split 轻量 in two) is
// read by today's words: its spaces between Chinese words say nothing.
TEST_F(KeywordGradeTest, AStoredKeywordIsReadByTodaysWords) {
  auto p = html_page(S + "boots");
  core::PageData& d = *p.data;
  d.titles = {"轻量防水登山鞋 | 户外商店"};
  d.h1 = {"轻量防水登山鞋"};
  d.meta_descriptions = {"轻量防水登山鞋，适合长途徒步"};
  d.text = "轻量防水登山鞋适合长途徒步。";
  d.lang = "zh-CN";
  p.main_keyword = "轻 量 防水 登山鞋";
  crawl.add(p);
  const ContentGrade g = grade(S + "boots", std::nullopt);
  EXPECT_EQ(g.keyword, "轻 量 防水 登山鞋");
  for (const char* id : {"keyword_in_title", "keyword_at_title_start", "keyword_in_h1", "keyword_in_meta_description",
                         "keyword_in_first_100_words"}) {
    EXPECT_EQ(find(g, id).status, CheckStatus::pass) << id;
  }
  // One text cut by other segmenters; Latin words keep their spaces.
  EXPECT_TRUE(same_keyword_text("登 山 用品", "登山 用品"));
  EXPECT_TRUE(same_keyword_text("gore tex 登 山鞋", "gore tex 登山鞋"));
  EXPECT_FALSE(same_keyword_text("gore tex 登山鞋", "goretex 登山鞋"));
  EXPECT_FALSE(same_keyword_text("登山 用品", "登山"));
}

TEST_F(KeywordGradeTest, MedianOfFourAndTheFixedRule) {
  for (std::uint64_t count : {100u, 200u, 300u, 400u}) {
    auto peer = html_page(S + "peer" + std::to_string(count));
    peer.data->text = "red shoes";
    peer.data->word_count = count;
    crawl.add(peer);
  }
  for (std::uint64_t w : {240u, 239u}) {
    auto p = good_page("p" + std::to_string(w));
    p.data->word_count = w;
    p.data->text = "no mention";
    crawl.add(p);
  }
  EXPECT_EQ(find(grade(S + "p240"), "content_length").status, CheckStatus::pass);
  EXPECT_EQ(find(grade(S + "p239"), "content_length"),
            (GradeCheck{"content_length", CheckStatus::fail, 5, "239 words, the median of 4 similar pages is 300"}));

  testing::TestCrawl two;
  for (int i = 0; i < 2; ++i) {
    auto peer = html_page(S + "q" + std::to_string(i));
    peer.data->text = "red shoes and laces";
    two.add(peer);
  }
  auto p = good_page();
  p.data->word_count = 299;
  two.add(p);
  auto g = grade_page_for_keyword(two.io(), S + "red-shoes", std::string("red shoes"));
  ASSERT_TRUE(g && *g);
  EXPECT_EQ((**g).checks[10].status, CheckStatus::fail);
  EXPECT_TRUE((**g).related.empty());
}

}  // namespace
}  // namespace quarnel::analysis
