#include "core/text/chinese_word_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/dictionary_words.h"
#include "testing/oracle.h"
#include "testing/temp_dir.h"

namespace quarnel::core::text {
namespace {

std::string cut_spaced(const ChineseWordList& list, std::string_view run) {
  std::vector<std::uint32_t> ends;
  list.cut(run, ends);
  std::string out;
  std::uint32_t from = 0;
  for (std::uint32_t to : ends) {
    if (!out.empty()) out += ' ';
    out.append(run.substr(from, to - from));
    from = to;
  }
  return out;
}

// The most probable cut: the product of the words' shares of all counts,
// an unknown character a word of its own, a prefix alone no word.
TEST(ChineseWordList, CutsWhereTheWordsAreMostProbable) {
  const auto list = ChineseWordList::of_text(
      "登山 50 v\n用品 40 n\n登山用品 1 n\n轻量 9 n\n量 1\n轻 1\n透气 121 n\n面料 161 n\n研究 100\n研究生 50\n生命 100\n"
      "起源 100\n\n no-word line\n");
  ASSERT_EQ(list->words(), 12u);
  struct Case {
    const char* run;
    const char* words;
  } cases[] = {
      {"登山用品", "登山 用品"},          // 50×40 outweighs 1 of the whole
      {"轻量透气面料", "轻量 透气 面料"},
      {"研究生命起源", "研究 生命 起源"},  // not 研究生 命 ...
      {"鞋", "鞋"},                      // not listed: a word of its own
      {"高帮鞋", "高 帮 鞋"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cut_spaced(*list, c.run), c.words) << c.run;
}

TEST(ChineseWordList, AListThatCannotBeReadIsAnError) {
  testing::TempDir dir;
  const auto missing = ChineseWordList::load((dir.path() / "none.txt").string());
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("cannot read the Chinese word list"), std::string::npos) << missing.error();
}

// Measured against jieba itself (its dictionary cut, without the guessing
// model for words it does not list) on real text: the same words.
TEST(ChineseWordList, CutsRealTextAsJiebaDoes) {
  const ChineseWordList* list = installed_chinese_words();
  QUARNEL_NEEDS_ORACLE(list != nullptr && testing::python_modules_available({"jieba"}), "python3-jieba",
                       testing::apt_install("python3-jieba"));
  const std::string text =
      "这款轻量透气面料的登山鞋适合户外徒步，鞋底采用耐磨橡胶，防水性能良好。"
      "北京是中华人民共和国的首都，也是全国的政治中心和文化中心。"
      "研究生命起源的科学家们在实验室里度过了漫长的冬天；他们希望明年能够发表研究成果。"
      "我们为您提供送货上门服务，订单满两百元即可免运费。";
  const std::string oracle = testing::python_oracle_output(
      "import sys, jieba\n"
      "jieba.setLogLevel(60)\n"
      "print(' '.join(w for w in jieba.cut(sys.argv[1], HMM=False) if w.strip('，。；、 ')))",
      {text});
  std::string ours;
  for_each_dictionary_word(text, WordLanguage::chinese, [&](std::string_view word) {
    if (!ours.empty()) ours += ' ';
    ours.append(word);
  });
  EXPECT_EQ(ours + "\n", oracle);
}

}  // namespace
}  // namespace quarnel::core::text
