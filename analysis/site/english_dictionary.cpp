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
    ".previous\n");
extern "C" const char quarnel_en_us_aff_begin[], quarnel_en_us_aff_end[];
extern "C" const char quarnel_en_us_dic_begin[], quarnel_en_us_dic_end[];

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

bool write_file(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(out);
}

}  // namespace

std::string_view en_us_affix_text() {
  return {quarnel_en_us_aff_begin, static_cast<std::size_t>(quarnel_en_us_aff_end - quarnel_en_us_aff_begin)};
}
std::string_view en_us_word_list_text() {
  return {quarnel_en_us_dic_begin, static_cast<std::size_t>(quarnel_en_us_dic_end - quarnel_en_us_dic_begin)};
}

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
  static const std::unique_ptr<WordChecker> dictionary = [] {
    auto loaded = load_dictionary(en_us_affix_text(), en_us_word_list_text());
    if (!loaded) {
      spdlog::warn("could not load the en_US dictionary: {}", loaded.error());
      return std::unique_ptr<WordChecker>();
    }
    return std::move(*loaded);
  }();
  return dictionary.get();
}

}  // namespace quarnel::analysis
