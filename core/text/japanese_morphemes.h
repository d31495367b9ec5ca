// Japanese words as MeCab cuts them with its dictionary (the IPA dictionary
// Debian's mecab-ipadic-utf8 installs): morphemes, so a verb and the ます
// after it are two words and a loanword in katakana is one. MeCab's model
// is loaded once and shared; each thread parses with a tagger and lattice
// of its own, made on its first run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

struct mecab_model_t;

namespace quarnel::core::text {

class JapaneseMorphemes {
 public:
  // MeCab's model by its arguments ("" reads its configuration file, which
  // names the installed dictionary; "-d FOLDER" names one); an error with
  // MeCab's reason when it cannot load.
  static Result<std::unique_ptr<const JapaneseMorphemes>, std::string> open(const std::string& arguments);
  ~JapaneseMorphemes();
  JapaneseMorphemes(const JapaneseMorphemes&) = delete;
  JapaneseMorphemes& operator=(const JapaneseMorphemes&) = delete;

  // The byte offsets where the morphemes of `run` end, ascending, the last
  // one run.size(); `ends` is cleared first. A run MeCab cannot parse is one
  // word.
  void cut(std::string_view run, std::vector<std::uint32_t>& ends) const;

 private:
  explicit JapaneseMorphemes(mecab_model_t* model);
  mecab_model_t* model_;
  std::uint64_t generation_;  // tells a thread's tagger of this model from one of an earlier model
};

// MeCab with its configured dictionary, loaded on the first call; none when
// MeCab finds no dictionary, and the dictionary break then stays ICU's.
const JapaneseMorphemes* installed_japanese_morphemes();

}  // namespace quarnel::core::text
