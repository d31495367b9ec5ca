#include "analysis/site/english_dictionary.h"

#include <hunspell.hxx>
#include <spdlog/spdlog.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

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
extern "C" const char quarnel_en_us_aff_begin[], quarnel_en_us_aff_end[];
extern "C" const char quarnel_en_us_dic_begin[], quarnel_en_us_dic_end[];
extern "C" const char quarnel_en_gb_aff_begin[], quarnel_en_gb_aff_end[];
extern "C" const char quarnel_en_gb_dic_begin[], quarnel_en_gb_dic_end[];

namespace quarnel::analysis {

namespace {

namespace fs = std::filesystem;

class HunspellChecker final : public WordChecker {
 public:
  explicit HunspellChecker(std::unique_ptr<Hunspell> hunspell) : hunspell_(std::move(hunspell)) {}
  bool accepts(std::string_view word) const override {
    std::lock_guard lock(mutex_);
    return hunspell_->spell(std::string(word));
  }

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<Hunspell> hunspell_;
};

// A private folder for the two files Hunspell reads, removed when done.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "quarnel-dict-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A word of any English: accepted by either dictionary.
class EitherChecker final : public WordChecker {
 public:
  EitherChecker(const WordChecker* a, const WordChecker* b) : a_(a), b_(b) {}
  bool accepts(std::string_view word) const override { return a_->accepts(word) || b_->accepts(word); }

 private:
  const WordChecker* a_;
  const WordChecker* b_;
};

std::string_view between(const char* begin, const char* end) {
  return {begin, static_cast<std::size_t>(end - begin)};
}

std::unique_ptr<WordChecker> load_once(std::string_view name, std::string_view affix, std::string_view words) {
  auto loaded = load_dictionary(affix, words);
  if (!loaded) {
    spdlog::warn("could not load the {} dictionary: {}", name, loaded.error());
    return nullptr;
  }
  return std::move(*loaded);
}

bool write_file(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(out);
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
  ScratchFolder folder;
  if (folder.path().empty()) return core::fail(std::string("no scratch folder: ") + std::strerror(errno));
  const fs::path aff = folder.path() / "en_US.aff";
  const fs::path dic = folder.path() / "en_US.dic";
  if (!write_file(aff, affix) || !write_file(dic, words)) {
    return core::fail(std::string("could not write the dictionary files: ") + std::strerror(errno));
  }
  auto hunspell = std::make_unique<Hunspell>(aff.c_str(), dic.c_str());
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
    const WordChecker* us = english_dictionary();
    const WordChecker* gb = british_dictionary();
    if (us == nullptr || gb == nullptr) return nullptr;
    return std::make_unique<EitherChecker>(us, gb);
  }();
  return dictionary ? dictionary.get() : english_dictionary();
}

void add_spellers(SummaryContext& context) {
  const WordChecker* us = english_dictionary();
  if (us == nullptr) return;
  context.speller = Speller{us, {}};
  context.british_speller = Speller{british_dictionary() ? british_dictionary() : us, {}};
  context.any_english_speller = Speller{any_english_dictionary(), {}};
}

}  // namespace quarnel::analysis
