/*
 * Carries four dictionary texts inside the program and turns them into word checkers.
 * load_dictionary passes an affix text and a word list to Hunspell through in-memory files, then
 * probes the result. The process-wide getters keep their checkers in function-local statics, so
 * the first call loads, concurrent first calls wait for it, and a null from a failed load is kept.
 * The combined checker borrows the two single ones and adds no dictionary of its own.
 */
#include "analysis/site/english_dictionary.h"

#include <hunspell.hxx>
#include <spdlog/spdlog.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/fs/confined_folder.h"

// The dictionary files, taken into the object file as they are.
asm(".section .rodata\n"
    ".balign 16\n"
    "quarnel_en_us_aff_begin:\n"
    ".incbin \"" QUARNEL_EN_US_AFF "\"\n"
    "quarnel_en_us_aff_end:\n"
    ".balign 16\n"
    "quarnel_en_us_dic_begin:\n"
    ".incbin \"" QUARNEL_EN_US_DIC "\"\n"
    "quarnel_en_us_dic_end:\n"
    ".balign 16\n"
    "quarnel_en_gb_aff_begin:\n"
    ".incbin \"" QUARNEL_EN_GB_AFF "\"\n"
    "quarnel_en_gb_aff_end:\n"
    ".balign 16\n"
    "quarnel_en_gb_dic_begin:\n"
    ".incbin \"" QUARNEL_EN_GB_DIC "\"\n"
    "quarnel_en_gb_dic_end:\n"
    ".previous\n");
// C linkage keeps these names equal to the labels in the assembly above. They are declared as
// arrays so that a name stands for the address of its label; the length of a text is the distance
// between its two labels, as there is no terminating zero.
extern "C" const char quarnel_en_us_aff_begin[], quarnel_en_us_aff_end[];
extern "C" const char quarnel_en_us_dic_begin[], quarnel_en_us_dic_end[];
extern "C" const char quarnel_en_gb_aff_begin[], quarnel_en_gb_aff_end[];
extern "C" const char quarnel_en_gb_dic_begin[], quarnel_en_gb_dic_end[];

namespace quarnel::analysis {

namespace {

class HunspellChecker final : public WordChecker {
 public:
  explicit HunspellChecker(std::unique_ptr<Hunspell> hunspell) : hunspell_(std::move(hunspell)) {}
  bool accepts(std::string_view word) const override {
    std::lock_guard lock(mutex_);
    return hunspell_->spell(std::string(word));
  }

 private:
  // Mutable, so that the const accepts can lock it. Each checker has its own lock, so en_US and
  // en_GB checks do not wait for each other.
  mutable std::mutex mutex_;
  std::unique_ptr<Hunspell> hunspell_;
};

// A file Hunspell reads, held in the process's memory and named by its
// descriptor: nothing of it is on a disk, so a process killed while it
// loads leaves nothing behind.
class MemoryFile {
 public:
  // The name is only a label for the kernel and need not be unique, so several of these files can
  // exist at once.
  MemoryFile(const char* name, std::string_view text) : fd_(::memfd_create(name, MFD_CLOEXEC)) {
    if (fd_ < 0) return;
    if (const int failed = core::fs::write_all(fd_, text); failed != 0) {
      ::close(fd_);
      // Marks the file as not held, which also keeps the destructor from closing the descriptor a
      // second time.
      fd_ = -1;
      // Set after close, which may change errno itself; load_dictionary reads errno for its
      // message.
      errno = failed;
    }
  }
  ~MemoryFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor twice.
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  bool held() const { return fd_ >= 0; }
  // Valid only while this object lives. Opening this path starts reading at the beginning,
  // although the descriptor itself stands at the end after the write.
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

// A word of any English: accepted by either dictionary.
class EitherChecker final : public WordChecker {
 public:
  EitherChecker(const WordChecker* a, const WordChecker* b) : a_(a), b_(b) {}
  // The second dictionary is asked, and its lock taken, only when the first rejects the word.
  bool accepts(std::string_view word) const override { return a_->accepts(word) || b_->accepts(word); }

 private:
  // Borrowed, not owned: both checkers must outlive this one.
  const WordChecker* a_;
  const WordChecker* b_;
};

std::string_view between(const char* begin, const char* end) {
  return {begin, static_cast<std::size_t>(end - begin)};
}

// Turns a failure into a warning and a null. The getters call it from static initialisers, which
// is what limits the warning to one per dictionary.
std::unique_ptr<WordChecker> load_once(std::string_view name, std::string_view affix, std::string_view words) {
  auto loaded = load_dictionary(affix, words);
  if (!loaded) {
    spdlog::warn("could not load the {} dictionary: {}", name, loaded.error());
    return nullptr;
  }
  return std::move(*loaded);
}

}  // namespace

std::string_view en_us_affix_text() { return between(quarnel_en_us_aff_begin, quarnel_en_us_aff_end); }
std::string_view en_us_word_list_text() { return between(quarnel_en_us_dic_begin, quarnel_en_us_dic_end); }
std::string_view en_gb_affix_text() { return between(quarnel_en_gb_aff_begin, quarnel_en_gb_aff_end); }
std::string_view en_gb_word_list_text() { return between(quarnel_en_gb_dic_begin, quarnel_en_gb_dic_end); }

core::Result<std::unique_ptr<WordChecker>, std::string> load_dictionary(std::string_view affix,
                                                                         std::string_view words) {
  if (affix.empty() || words.empty()) return core::fail(std::string("the dictionary texts are empty"));
  // Hunspell reads files only; both are read whole by its constructor.
  const MemoryFile aff("en_US.aff", affix);
  // Both files must stay alive until the Hunspell constructor returns, since it opens them by
  // path. The labels are the same for every dictionary and have no effect on what is read.
  const MemoryFile dic("en_US.dic", words);
  if (!aff.held() || !dic.held()) {
    return core::fail(std::string("could not hold the dictionary files: ") + std::strerror(errno));
  }
  auto hunspell = std::make_unique<Hunspell>(aff.path().c_str(), dic.path().c_str());
  // Hunspell reports no load error of its own: a dictionary that knows no
  // common word did not load.
  if (!hunspell->spell(std::string("the")) || hunspell->spell(std::string("qqqzx"))) {
    return core::fail(std::string("the word list was not read"));
  }
  return std::unique_ptr<WordChecker>(std::make_unique<HunspellChecker>(std::move(hunspell)));
}

const WordChecker* english_dictionary() {
  static const std::unique_ptr<WordChecker> dictionary =
      load_once("en_US", en_us_affix_text(), en_us_word_list_text());
  return dictionary.get();
}

const WordChecker* british_dictionary() {
  static const std::unique_ptr<WordChecker> dictionary =
      load_once("en_GB", en_gb_affix_text(), en_gb_word_list_text());
  return dictionary.get();
}

const WordChecker* any_english_dictionary() {
  static const std::unique_ptr<WordChecker> dictionary = []() -> std::unique_ptr<WordChecker> {
    // Calling the two getters here completes their statics first, so at exit they are destroyed
    // after the checker that points to them.
    const WordChecker* us = english_dictionary();
    const WordChecker* gb = british_dictionary();
    if (us == nullptr || gb == nullptr) return nullptr;
    return std::make_unique<EitherChecker>(us, gb);
  }();
  // Falls back to en_US when en_GB is missing. Without en_US the answer is null, even if en_GB did
  // load.
  return dictionary ? dictionary.get() : english_dictionary();
}

void add_spellers(SummaryContext& context) {
  const WordChecker* us = english_dictionary();
  // Leaves the context untouched, so its three spellers are set together or not at all.
  if (us == nullptr) return;
  context.speller = Speller{us, {}};
  context.british_speller = Speller{british_dictionary() ? british_dictionary() : us, {}};
  context.any_english_speller = Speller{any_english_dictionary(), {}};
}

}  // namespace quarnel::analysis
