// Japanese words as MeCab cuts them with its dictionary (the IPA dictionary
// Debian's mecab-ipadic-utf8 installs): morphemes, so a verb and the ます
// after it are two words and a loanword in katakana is one. MeCab's model
// is loaded once and shared; each thread parses with a tagger and lattice
// of its own, made on its first run.
#pragma once

#include <cstddef>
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
  // MeCab's model with the dictionary of `folder`, and no configuration
  // file: a user's ~/.mecabrc or the system's /etc/mecabrc would otherwise
  // choose another dictionary, or one of another encoding. An error with
  // the reason when it cannot load, or when the dictionary is not UTF-8.
  static Result<std::unique_ptr<const JapaneseMorphemes>, std::string> open(const std::string& folder);
  ~JapaneseMorphemes();
  JapaneseMorphemes(const JapaneseMorphemes&) = delete;
  JapaneseMorphemes& operator=(const JapaneseMorphemes&) = delete;

  // The byte offsets where the morphemes of `run` end, ascending, the last
  // one run.size(); `ends` is cleared first. `run` is well-formed UTF-8,
  // given to MeCab a piece at a time (japanese_piece_end). A piece MeCab
  // cannot parse is one word.
  void cut(std::string_view run, std::vector<std::uint32_t>& ends) const;

 private:
  explicit JapaneseMorphemes(mecab_model_t* model);
  mecab_model_t* model_;
  std::uint64_t generation_;  // tells a thread's tagger of this model from one of an earlier model
};

// The most bytes MeCab parses at once: its lattice grows with the text
// (a megabyte without punctuation costs a gigabyte), and the mecab command
// itself reads its input a line of at most 8 KiB at a time.
inline constexpr std::size_t kMostJapanesePiece = 8192;

// Where the piece of `run` that starts at `from` ends: run.size() when the
// rest fits in kMostJapanesePiece bytes; else a character boundary within
// them, the last one where the script changes (between kana and kanji,
// where words most often part) in their second half, or the last
// character boundary when there is none.
std::size_t japanese_piece_end(std::string_view run, std::size_t from);

// The dictionary folder of mecab-ipadic-utf8 (QUARNEL_JAPANESE_DICTIONARY).
std::string_view installed_japanese_dictionary();

// What loading the installed dictionary gave: the morphemes, or why there
// are none.
struct InstalledJapanese {
  const JapaneseMorphemes* morphemes = nullptr;
  std::string problem;
};
// Loaded on the first call, never closed: a thread's tagger may outlive
// the statics at exit.
const InstalledJapanese& installed_japanese();

// installed_japanese().morphemes: none when the dictionary is not there,
// and the dictionary break then stays ICU's.
const JapaneseMorphemes* installed_japanese_morphemes();

}  // namespace quarnel::core::text
