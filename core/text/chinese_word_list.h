// Chinese words by a word list with frequencies, one "word count [tag]" a
// line (the form of the list python3-jieba ships): a run of ideographs is cut
// where the product of its words' probabilities is greatest, a character the
// list does not hold standing as a word of its own. The list is read once
// and only read afterwards, so one copy serves every thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quarnel::core::text {

class ChineseWordList {
 public:
  // The list of the file at `path`; an error naming the file when it cannot
  // be read or holds no word.
  static Result<std::unique_ptr<const ChineseWordList>, std::string> load(const std::string& path);
  // A list of `text`'s lines, as a file would hold them.
  static std::unique_ptr<const ChineseWordList> of_text(std::string text);

  // The byte offsets where the words of `run` end, ascending, the last one
  // run.size(); `ends` is cleared first. `run` is well-formed UTF-8.
  void cut(std::string_view run, std::vector<std::uint32_t>& ends) const;

  std::size_t words() const { return words_; }

 private:
  struct Slot {
    std::uint32_t offset = 0;  // into text_
    std::uint32_t length = 0;  // 0: free
    std::uint32_t count = 0;   // 0: a prefix of a word, no word itself
  };
  ChineseWordList() = default;
  void index();
  const Slot* find(std::string_view word) const;
  Slot& place(std::string_view word);
  void grow();

  std::string text_;
  std::vector<Slot> slots_;  // open addressing, a power of two long, at most half full
  std::size_t filled_ = 0;
  std::size_t words_ = 0;
  double log_total_ = 0;
};

// The path of the list python3-jieba installs (QUARNEL_CHINESE_WORD_LIST).
std::string_view installed_chinese_word_list();

// What reading the installed list gave: the list, or why there is none.
struct InstalledChinese {
  std::unique_ptr<const ChineseWordList> words;
  std::string problem;
};
// Read on the first call.
const InstalledChinese& installed_chinese();

// installed_chinese().words: none when the list is not installed, and the
// dictionary break then stays ICU's.
const ChineseWordList* installed_chinese_words();

}  // namespace quarnel::core::text
