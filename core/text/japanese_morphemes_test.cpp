#include "core/text/japanese_morphemes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/dictionary_words.h"
#include "testing/oracle.h"

namespace quarnel::core::text {
namespace {

std::string morphemes_spaced(std::string_view text) {
  std::string out;
  for_each_dictionary_word(text, WordLanguage::japanese, [&](std::string_view word) {
    if (!out.empty()) out += ' ';
    out.append(word);
  });
  return out;
}

TEST(JapaneseMorphemes, AFolderWithoutADictionaryIsAnError) {
  const auto opened = JapaneseMorphemes::open("-d /nonexistent-dictionary-folder");
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.error().find("MeCab cannot load its dictionary"), std::string::npos) << opened.error();
}

// Measured against the mecab command on real text: the same morphemes,
// punctuation aside.
TEST(JapaneseMorphemes, CutsRealTextAsTheMecabCommandDoes) {
  QUARNEL_NEEDS_ORACLE(installed_japanese_morphemes() != nullptr && testing::program_available("mecab"),
                       "mecab with mecab-ipadic-utf8", testing::apt_install("mecab mecab-ipadic-utf8"));
  const std::string text =
      "週末の山旅を快適に過ごせます。軽量で丈夫なアルパインテントは、登山用品の定番です。"
      "図書館の本棚には、日本の文化と歴史について書かれた本が並んでいる。"
      "送料無料キャンペーンは今月末までです。ご注文をお待ちしております。";
  const std::string oracle = testing::oracle_output(
      {"sh", "-c", "printf '%s' \"$1\" | mecab -Owakati | sed 's/[、。] \\?//g; s/ *$//'", "sh", text});
  EXPECT_EQ(morphemes_spaced(text) + "\n", oracle);
  // A verb and the polite ending after it; a loanword whole.
  EXPECT_EQ(morphemes_spaced("過ごせます"), "過ごせ ます");
  EXPECT_EQ(morphemes_spaced("アルパインの"), "アルパイン の");
}

}  // namespace
}  // namespace quarnel::core::text
