#include "core/text/dictionary_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/word_break.h"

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
