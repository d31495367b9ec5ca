#include "core/text/dictionary_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/chinese_word_list.h"
#include "core/text/japanese_morphemes.h"
#include "core/text/word_break.h"
#include "testing/oracle.h"

namespace quarnel::core::text {
namespace {

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> out;
  for_each_dictionary_word(text, [&](std::string_view word) { out.emplace_back(word); });
  return out;
}

std::vector<std::string> default_words(std::string_view text) {
  std::vector<std::string> out;
  for_each_unicode_word(text, [&](std::string_view word) { out.emplace_back(word); });
  return out;
}

// A run of ideographs and kana is read by the dictionary; a run of katakana
// alone, and every text outside such runs, keeps the default rules' words.
TEST(DictionaryWords, JapaneseRunsByTheDictionaryTheRestByTheDefaultRules) {
  EXPECT_EQ(words_of("テントです"), (std::vector<std::string>{"テント", "です"}));
  EXPECT_EQ(words_of("軽量テントを買う"), (std::vector<std::string>{"軽量", "テント", "を", "買う"}));
  EXPECT_EQ(words_of("アルパインテント"), (std::vector<std::string>{"アルパインテント"}));
  for (const char* text : {"Red running-shoes, size 42!", "don't café 3.5", "한국어 문장 입니다", ""}) {
    EXPECT_EQ(words_of(text), default_words(text)) << text;
  }
  EXPECT_EQ(words_of("EOS 山 R5"), (std::vector<std::string>{"EOS", "山", "R5"}));
  // Each word is a view into the text, in order.
  const std::string text = "長い山旅に耐えるテントです。";
  std::size_t at = 0;
  for_each_dictionary_word(text, [&](std::string_view word) {
    const auto start = static_cast<std::size_t>(word.data() - text.data());
    EXPECT_GE(start, at);
    at = start + word.size();
  });
  EXPECT_LE(at, text.size());
}

std::string spaced(std::string_view text, WordLanguage language, const DictionarySegmenters& segmenters) {
  std::string out;
  for_each_dictionary_word(text, language, segmenters, [&](std::string_view word) {
    if (!out.empty()) out += ' ';
    out.append(word);
  });
  return out;
}

// Which dictionary a run goes to: kana make it Japanese; ideographs alone
// go by the language given, else by whether the text holds kana, else
// they are Chinese.
TEST(DictionaryWords, ARunGoesToTheDictionaryOfItsLanguage) {
  QUARNEL_NEEDS_ORACLE(installed_japanese_morphemes() != nullptr && installed_chinese_words() != nullptr,
                       "mecab-ipadic-utf8 and python3-jieba", testing::apt_install("mecab-ipadic-utf8 python3-jieba"));
  using L = WordLanguage;
  struct Case {
    const char* text;
    WordLanguage language;
    const char* words;
  } cases[] = {
      {"轻量透气面料的高帮登山鞋", L::unknown, "轻量 透气 面料 的 高 帮 登山鞋"},
      {"轻量透气面料", L::chinese, "轻量 透气 面料"},
      {"週末を快適に過ごせます", L::unknown, "週末 を 快適 に 過ごせ ます"},
      {"週末を快適に過ごせます", L::chinese, "週末 を 快適 に 過ごせ ます"},  // kana: Japanese whatever the page
      {"アルパインの山旅", L::unknown, "アルパイン の 山 旅"},
      {"本棚", L::japanese, "本棚"},
      {"本棚", L::chinese, "本 棚"},
      {"本棚", L::unknown, "本 棚"},
      {"本棚。文化と歴史", L::unknown, "本棚 文化 と 歴史"},  // the text holds kana
      {"Tent 軽量 2024", L::japanese, "Tent 軽量 2024"},
  };
  for (const Case& c : cases) EXPECT_EQ(spaced(c.text, c.language, installed_segmenters()), c.words) << c.text;
}

// Where the language's segmenter is not installed, its runs keep ICU's
// dictionary break.
TEST(DictionaryWords, WithoutASegmenterICUsBreakStays) {
  const DictionarySegmenters none;
  const DictionarySegmenters not_installed{[]() -> const JapaneseMorphemes* { return nullptr; },
                                           []() -> const ChineseWordList* { return nullptr; }};
  for (const DictionarySegmenters& segmenters : {none, not_installed}) {
    EXPECT_EQ(spaced("轻量透气面料", WordLanguage::chinese, segmenters), "轻 量 透 气 面 料");
    EXPECT_EQ(spaced("アルパインの山旅", WordLanguage::japanese, segmenters), "アル パイン の 山 旅");
    EXPECT_EQ(spaced("テントです", WordLanguage::unknown, segmenters), "テント です");
  }
}

TEST(DictionaryWords, LanguagesAndKana) {
  EXPECT_EQ(word_language_of_tag("ja"), WordLanguage::japanese);
  EXPECT_EQ(word_language_of_tag("JA-jp"), WordLanguage::japanese);
  EXPECT_EQ(word_language_of_tag("zh-Hant"), WordLanguage::chinese);
  EXPECT_EQ(word_language_of_tag("zh_CN"), WordLanguage::chinese);
  for (const char* other : {"", "en", "jav", "z", "ko"}) EXPECT_EQ(word_language_of_tag(other), WordLanguage::unknown);
  EXPECT_TRUE(holds_kana("山の"));
  EXPECT_TRUE(holds_kana("Tent ｱﾙﾊﾟｲﾝ"));  // half width
  EXPECT_TRUE(holds_kana("テント"));
  for (const char* none : {"", "登山用品", "ー", "・", "。，！", "Café"}) EXPECT_FALSE(holds_kana(none)) << none;
}

TEST(DictionaryWords, WhatCountsAsADictionarySegment) {
  EXPECT_TRUE(is_dictionary_segment("山"));
  EXPECT_TRUE(is_dictionary_segment("テント"));
  EXPECT_TRUE(is_dictionary_segment("ラーメン"));
  EXPECT_TRUE(is_dictionary_segment("です"));
  EXPECT_FALSE(is_dictionary_segment("tent"));
  EXPECT_FALSE(is_dictionary_segment("한국"));
  EXPECT_FALSE(is_dictionary_segment(""));
}

}  // namespace
}  // namespace quarnel::core::text
