#include "analysis/main_keyword.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quarnel::analysis {
namespace {

// No page language: a run of ideographs alone is read by the text's own kana.
constexpr core::text::WordLanguage kAny = core::text::WordLanguage::unknown;

TEST(TokenizeWords, KeepsLowerCaseWordsWithALetter) {
  const std::vector<std::string> expected = {"mp3", "don't", "caf\u00e9", "sale"};
  EXPECT_EQ(tokenize_words("MP3 2024 3.5 don't Caf\u00c9 -- SALE!", kAny), expected);
  EXPECT_EQ(leading_words(std::string(50 * 2, 'a'), kAny).size(), 1u);
  std::string many;
  for (int i = 0; i < 50; ++i) many += "w ";
  EXPECT_EQ(leading_words(many, kAny).size(), 40u);
}

TEST(StopWordLanguage, MapsPageLanguagesToLists) {
  EXPECT_EQ(stop_word_language(std::nullopt), "en");
  EXPECT_EQ(stop_word_language(std::string("  ")), "en");
  EXPECT_EQ(stop_word_language(std::string("pt_BR")), "pt");
  EXPECT_EQ(stop_word_language(std::string(" FR-ca ")), "fr");
  EXPECT_EQ(stop_word_language(std::string("ja")), std::nullopt);
  EXPECT_EQ(stop_word_language(std::string("sv")), std::nullopt);
  EXPECT_EQ(stop_words_for("zh"), nullptr);
  ASSERT_NE(stop_words_for("tr"), nullptr);
}

// Japanese text is read as words: the dictionary's, not one kana or
// ideograph at a time; text the default rules segment keeps their words.
TEST(TokenizeWords, JapaneseRunsAreReadByTheDictionary) {
  const std::vector<std::string> words = tokenize_words("長い山旅に耐えるテントです", kAny);
  EXPECT_NE(std::find(words.begin(), words.end(), "テント"), words.end());
  EXPECT_NE(std::find(words.begin(), words.end(), "です"), words.end());
  // No two single kana in a row: "で す" was the old reading.
  // One hiragana or katakana: three bytes from E3 81 80 to E3 83 BF.
  const auto one_kana = [](const std::string& word) {
    return word.size() == 3 && static_cast<unsigned char>(word[0]) == 0xE3 &&
           static_cast<unsigned char>(word[1]) >= 0x81 && static_cast<unsigned char>(word[1]) <= 0x83;
  };
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    EXPECT_FALSE(one_kana(words[i]) && one_kana(words[i + 1])) << words[i] << " " << words[i + 1];
  }
  EXPECT_EQ(tokenize_words("アルパイン テント 1", kAny), (std::vector<std::string>{"アルパイン", "テント"}));
  // Text outside such runs reads as before, beside them too.
  EXPECT_EQ(tokenize_words("Red running-shoes, size 42 mp3", kAny),
            (std::vector<std::string>{"red", "running", "shoes", "size", "mp3"}));
  EXPECT_EQ(tokenize_words("Canon EOS 山 カメラ", kAny), (std::vector<std::string>{"canon", "eos", "山", "カメラ"}));
}

TEST(MainKeyword, TakesTheLongestSharedRunOfTitleAndH1) {
  struct Case {
    std::string_view title;
    std::string_view h1;
    std::optional<std::string> lang;
    std::optional<std::string> keyword;
  };
  const Case cases[] = {
      {"Red Running Shoes for Women | Shop", "Red running shoes for women", "en",
       "red running shoes for women"},
      // A long run keeps five words, then loses its trailing stop word.
      {"big red shoes and the best hats here", "big red shoes and the best hats here", "en",
       "big red shoes"},
      // One shared word gives no candidate: the H1 alone decides.
      {"Shoes | Shop", "Buy the best winter shoes online today", "en", "buy the best winter shoes"},
      {"Shoes | Shop", "the shoes", "en", std::nullopt},
      // Without an H1 the title is cut at its first separator.
      {"Buy cheap flights \u2013 Company", "", std::nullopt, "buy cheap flights"},
      {"Achat de chaussures - Boutique", "", "fr-CA", "achat de chaussures"},
      // Chinese and Japanese have no stop-word list: their phrases keep every word.
      {"Red Running Shoes", "Red Running Shoes", "ja", "red running shoes"},
      {"アルパイン テント 1 | 山の店", "アルパイン テント 1", "ja", "アルパイン テント"},
      {"軽量テントを買う", "軽量テントを買う", "ja-JP", "軽量 テント を 買う"},
      {"Red Running Shoes", "Red Running Shoes", "sv", std::nullopt},
      // Equal runs: the one that starts earlier in the title wins.
      {"green hats and blue coats", "blue coats and green hats", "en", "green hats"},
      {"2024 2025", "2024 2025", "en", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shared_title_h1_phrase(c.title, c.h1, c.lang, kAny), c.keyword) << c.title;
  }
}

// The keyword as the page names itself: the number after it (a model
// number) or between its words is part of the name the link search uses.
TEST(MainKeyword, TheNameKeepsTheNumberThePageGivesTheKeyword) {
  struct Case {
    const char* title;
    const char* h1;
    std::optional<std::string> keyword;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"Canyon Backpack 5 | Shop", "Canyon Backpack 5", "canyon backpack", "canyon backpack 5"},
      {"Canyon Backpack 25", "Canyon Backpack 25 in black", "canyon backpack", "canyon backpack 25"},
      {"Canyon 2 Backpack", "Canyon 2 Backpack", "canyon backpack", "canyon 2 backpack"},
      {"Red Shoes", "Red shoes for all", "red shoes", std::nullopt},
      {"Blue Widgets 2024 Sale", "Blue widgets", "blue widgets", std::nullopt},  // the H1 names no number
      // Looked for by the words it is made of.
      {"登山用品 5 | 山の店", "登山用品 5", "登山 用品", "登山 用品 5"},
      {"轻量登山鞋 2 | 户外商店", "轻量登山鞋 2", "轻量 登山鞋", "轻量 登山鞋 2"},
  };
  for (const Case& c : cases) {
    core::PageData page;
    page.titles = {c.title};
    page.h1 = {c.h1};
    const std::optional<std::string> keyword = page_main_keyword(page);
    EXPECT_EQ(keyword, c.keyword) << c.title;
    if (keyword) {
      EXPECT_EQ(page_keyword_name(page, *keyword), c.name) << c.title;
    }
  }
}

TEST(MainKeyword, ReadsTheFirstNonBlankTitleAndH1) {
  core::PageData page;
  page.titles = {"  ", " Blue Widgets | Acme "};
  page.h1 = {"", "Blue widgets"};
  EXPECT_EQ(page_main_keyword(page), "blue widgets");
}

}  // namespace
}  // namespace quarnel::analysis
