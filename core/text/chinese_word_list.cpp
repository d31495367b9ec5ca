#include "core/text/chinese_word_list.h"

#include <spdlog/spdlog.h>
#include <xxhash.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "core/encoding/utf8.h"

namespace quarnel::core::text {
namespace {

// The most characters whose buffers a thread keeps between runs.
constexpr std::size_t kKeptScratch = 1 << 16;

std::uint64_t hash_of(std::string_view text) { return XXH3_64bits(text.data(), text.size()); }

std::uint32_t read_count(std::string_view digits) {
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    value = std::min<std::uint64_t>(value * 10 + static_cast<unsigned>(c - '0'), std::numeric_limits<std::uint32_t>::max());
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

Result<std::unique_ptr<const ChineseWordList>, std::string> ChineseWordList::load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot read the Chinese word list " + path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail("cannot read the Chinese word list " + path);
  auto list = of_text(std::move(text));
  if (list->words() == 0) return fail("the Chinese word list " + path + " holds no word");
  return list;
}

std::unique_ptr<const ChineseWordList> ChineseWordList::of_text(std::string text) {
  std::unique_ptr<ChineseWordList> list(new ChineseWordList);
  list->text_ = std::move(text);
  list->index();
  return list;
}

void ChineseWordList::grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.length == 0) continue;
    std::size_t at = hash_of(std::string_view(text_).substr(slot.offset, slot.length)) & mask;
    while (slots_[at].length != 0) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

ChineseWordList::Slot& ChineseWordList::place(std::string_view word) {
  if ((filled_ + 1) * 2 > slots_.size()) grow();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash_of(word) & mask;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (slot.length == 0) {
      slot.offset = static_cast<std::uint32_t>(word.data() - text_.data());
      slot.length = static_cast<std::uint32_t>(word.size());
      ++filled_;
      return slot;
    }
    if (std::string_view(text_).substr(slot.offset, slot.length) == word) return slot;
  }
}

const ChineseWordList::Slot* ChineseWordList::find(std::string_view word) const {
  if (slots_.empty()) return nullptr;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash_of(word) & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.length == 0) return nullptr;
    if (std::string_view(text_).substr(slot.offset, slot.length) == word) return &slot;
  }
}

void ChineseWordList::index() {
  if (text_.size() > std::numeric_limits<std::uint32_t>::max()) text_.clear();
  // Each line's word with its count; the words, and every prefix of them
  // (which the cut needs to know where to stop looking), keyed once.
  slots_.assign(std::size_t{1} << 16, Slot{});
  double total = 0;
  const std::string_view all(text_);
  for (std::size_t start = 0; start < all.size();) {
    std::size_t end = all.find('\n', start);
    if (end == std::string_view::npos) end = all.size();
    std::string_view line = all.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t space = line.find(' ');
    if (space == 0 || space == std::string_view::npos || !is_valid_utf8(line.substr(0, space))) continue;
    const std::string_view word = line.substr(0, space);
    std::string_view rest = line.substr(space + 1);
    const std::uint32_t count = read_count(rest.substr(0, rest.find(' ')));
    // A word listed twice keeps its last count, as the list's own reader does.
    Slot& slot = place(word);
    if (slot.count == 0 && count != 0) ++words_;
    if (slot.count != 0 && count == 0) --words_;
    slot.count = count;
    total += count;
    for (std::size_t pos = 0; pos < word.size();) {
      next_code_point(word, &pos);
      if (pos < word.size()) place(word.substr(0, pos));
    }
  }
  log_total_ = std::log(total > 0 ? total : 1.0);
}

void ChineseWordList::cut(std::string_view run, std::vector<std::uint32_t>& ends) const {
  ends.clear();
  // Buffers of the thread, kept from one run to the next.
  thread_local std::vector<std::uint32_t> starts;
  thread_local std::vector<std::pair<double, std::uint32_t>> best;
  // Character starts, with the run's end after them.
  starts.clear();
  for (std::size_t pos = 0; pos < run.size();) {
    starts.push_back(static_cast<std::uint32_t>(pos));
    next_code_point(run, &pos);
  }
  const std::size_t n = starts.size();
  starts.push_back(static_cast<std::uint32_t>(run.size()));
  // best[k]: the greatest log probability of the characters from k on, and
  // the character after the first word of that cut. Of equal ones the
  // longer first word wins.
  best.assign(n + 1, {0.0, 0});
  for (std::size_t k = n; k-- > 0;) {
    bool any = false;
    std::pair<double, std::uint32_t> chosen{0.0, 0};
    for (std::size_t i = k + 1; i <= n; ++i) {
      const Slot* slot = find(run.substr(starts[k], starts[i] - starts[k]));
      if (slot == nullptr) break;
      if (slot->count == 0) continue;
      const std::pair<double, std::uint32_t> option{std::log(static_cast<double>(slot->count)) - log_total_ + best[i].first,
                                                    static_cast<std::uint32_t>(i)};
      if (!any || option > chosen) chosen = option;
      any = true;
    }
    if (!any) {
      // A character the list lacks, or whose words all run past the end.
      const Slot* slot = find(run.substr(starts[k], starts[k + 1] - starts[k]));
      const double count = slot != nullptr && slot->count != 0 ? slot->count : 1.0;
      chosen = {std::log(count) - log_total_ + best[k + 1].first, static_cast<std::uint32_t>(k + 1)};
    }
    best[k] = chosen;
  }
  for (std::size_t k = 0; k < n; k = best[k].second) ends.push_back(starts[best[k].second]);
  // A rare long run gives its memory back rather than keep it for the thread.
  if (best.capacity() > kKeptScratch) {
    starts = {};
    best = {};
  }
}

std::string_view installed_chinese_word_list() { return QUARNEL_CHINESE_WORD_LIST; }

const InstalledChinese& installed_chinese() {
  static const InstalledChinese installed = [] {
    InstalledChinese found;
    auto loaded = ChineseWordList::load(std::string(installed_chinese_word_list()));
    if (loaded) {
      found.words = std::move(*loaded);
    } else {
      found.problem = std::move(loaded).error();
      spdlog::info("{}: Chinese runs keep ICU's dictionary break", found.problem);
    }
    return found;
  }();
  return installed;
}

const ChineseWordList* installed_chinese_words() { return installed_chinese().words.get(); }

}  // namespace quarnel::core::text
