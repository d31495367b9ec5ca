#include "core/text/japanese_morphemes.h"

#include <gtest/gtest.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/text/dictionary_words.h"
#include "testing/oracle.h"
#include "testing/temp_dir.h"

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
  const auto opened = JapaneseMorphemes::open("/nonexistent-dictionary-folder");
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

UScriptCode script_at(std::string_view text, std::size_t at) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  auto i = static_cast<std::int32_t>(at);
  UChar32 c;
  U8_NEXT(bytes, i, static_cast<std::int32_t>(text.size()), c);
  UErrorCode status = U_ZERO_ERROR;
  return uscript_getScript(c, &status);
}

std::vector<std::uint32_t> ends_of(const JapaneseMorphemes& morphemes, std::string_view run) {
  std::vector<std::uint32_t> ends;
  morphemes.cut(run, ends);
  return ends;
}

// The dictionary is the installed UTF-8 one whatever configuration file
// MeCab would read: one naming the EUC-JP dictionary, or none that loads,
// gives the same words; the EUC-JP dictionary itself is refused.
TEST(JapaneseMorphemes, TheWordsDoNotDependOnMecabsConfigurationFile) {
  const JapaneseMorphemes* installed = installed_japanese_morphemes();
  QUARNEL_NEEDS_ORACLE(installed != nullptr, "mecab-ipadic-utf8", testing::apt_install("mecab-ipadic-utf8"));
  const std::string text = "週末の山旅を快適に過ごせます軽量で丈夫なアルパインテント";
  const std::vector<std::uint32_t> expected = ends_of(*installed, text);
  ASSERT_GT(expected.size(), 5u);

  testing::TempDir dir;
  const std::string euc_jp = (std::filesystem::path(installed_japanese_dictionary()).parent_path() / "ipadic").string();
  const bool have_euc_jp = std::filesystem::exists(std::filesystem::path(euc_jp) / "sys.dic");
  const char* before = std::getenv("MECABRC");
  const std::string kept = before != nullptr ? before : "";
  // A file naming each dictionary folder, and a file that is not there.
  for (const std::string& dicdir : {euc_jp, std::string("/nonexistent-dictionary-folder"), std::string()}) {
    const std::string rc = (dir.path() / (dicdir.empty() ? "missing" : "mecabrc")).string();
    if (!dicdir.empty()) std::ofstream(rc) << "dicdir = " << dicdir << "\n";
    ::setenv("MECABRC", rc.c_str(), 1);
    const auto opened = JapaneseMorphemes::open(std::string(installed_japanese_dictionary()));
    ASSERT_TRUE(opened) << dicdir << ": " << opened.error();
    EXPECT_EQ(ends_of(**opened, text), expected) << dicdir;
  }
  if (before != nullptr) ::setenv("MECABRC", kept.c_str(), 1);
  else ::unsetenv("MECABRC");

  if (have_euc_jp) {
    const auto refused = JapaneseMorphemes::open(euc_jp);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("not UTF-8"), std::string::npos) << refused.error();
  }
}

// A long run goes to MeCab in pieces of at most 8 KiB, each ending at a
// character boundary, where the script changes when one does in its second
// half; the words end at every piece's end and nowhere inside a character.
TEST(JapaneseMorphemes, ALongRunIsParsedAPieceAtATime) {
  // 1 MiB and more of one run: kanji and kana, with a stretch of kanji
  // alone longer than a piece.
  std::string run;
  while (run.size() < (std::size_t{1} << 20)) run += "軽量で丈夫なテントは登山用品の定番です";
  const std::size_t long_kanji = run.size();
  for (int i = 0; i < 4000; ++i) run += "山";
  run += "です";

  std::vector<std::size_t> pieces;
  for (std::size_t from = 0; from < run.size();) {
    const std::size_t to = japanese_piece_end(run, from);
    ASSERT_GT(to, from);
    ASSERT_LE(to - from, kMostJapanesePiece);
    ASSERT_TRUE(to == run.size() || (static_cast<unsigned char>(run[to]) & 0xC0) != 0x80) << to;
    if (to != run.size() && to < long_kanji) {
      // Between two scripts (every character here is three bytes).
      EXPECT_NE(script_at(run, to - 3), script_at(run, to)) << to;
    }
    pieces.push_back(to);
    from = to;
  }
  EXPECT_GE(pieces.size(), run.size() / kMostJapanesePiece);
  EXPECT_LE(pieces.size(), 2 * run.size() / kMostJapanesePiece + 1);
  EXPECT_EQ(japanese_piece_end("軽量", 0), 6u);

  const JapaneseMorphemes* installed = installed_japanese_morphemes();
  QUARNEL_NEEDS_ORACLE(installed != nullptr, "mecab-ipadic-utf8", testing::apt_install("mecab-ipadic-utf8"));
  const std::vector<std::uint32_t> ends = ends_of(*installed, run);
  ASSERT_FALSE(ends.empty());
  EXPECT_EQ(ends.back(), run.size());
  EXPECT_TRUE(std::is_sorted(ends.begin(), ends.end()));
  for (std::size_t end : pieces) EXPECT_TRUE(std::binary_search(ends.begin(), ends.end(), end)) << end;
  for (std::uint32_t end : ends) {
    ASSERT_TRUE(end == run.size() || (static_cast<unsigned char>(run[end]) & 0xC0) != 0x80) << end;
  }
}

}  // namespace
}  // namespace quarnel::core::text
