#include "core/text/japanese_morphemes.h"

#include <mecab.h>
#include <spdlog/spdlog.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <atomic>
#include <filesystem>

#include "core/text/ascii.h"

namespace quarnel::core::text {
namespace {

std::atomic<std::uint64_t> next_generation{1};

// A thread's tagger and lattice, for the model of one generation. A tagger
// made from a model does not own it, so one left from a model since closed
// is still destroyed safely.
struct ThreadParser {
  std::uint64_t generation = 0;
  mecab_t* tagger = nullptr;
  mecab_lattice_t* lattice = nullptr;

  void reset() {
    if (lattice != nullptr) mecab_lattice_destroy(lattice);
    if (tagger != nullptr) mecab_destroy(tagger);
    lattice = nullptr;
    tagger = nullptr;
    generation = 0;
  }
  ~ThreadParser() { reset(); }
};

bool continues_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The script of a character that has one of its own: the prolonged sound
// mark and the iteration marks (Common, Inherited) go with their neighbours.
UScriptCode own_script(UChar32 c) {
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(c, &status);
  if (U_FAILURE(status) || script == USCRIPT_COMMON || script == USCRIPT_INHERITED) return USCRIPT_INVALID_CODE;
  return script;
}

// The morphemes of one piece, `offset` bytes into the run, appended to
// `ends`: each end past the last one, within the piece and at a character
// boundary, the piece's own end last.
void parse_piece(ThreadParser& parser, std::string_view run, std::size_t offset, std::size_t end,
                 std::vector<std::uint32_t>& ends) {
  const std::string_view piece = run.substr(offset, end - offset);
  mecab_lattice_set_sentence2(parser.lattice, piece.data(), piece.size());
  if (mecab_parse_lattice(parser.tagger, parser.lattice) != 0) {
    for (const mecab_node_t* node = mecab_lattice_get_bos_node(parser.lattice); node != nullptr; node = node->next) {
      if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE || node->length == 0) continue;
      if (node->surface < piece.data() || node->surface > piece.data() + piece.size()) continue;
      const std::size_t at = offset + static_cast<std::size_t>(node->surface - piece.data()) + node->length;
      if (at > end || (!ends.empty() && at <= ends.back())) continue;
      if (at < run.size() && continues_character(run[at])) continue;
      ends.push_back(static_cast<std::uint32_t>(at));
    }
  }
  if (ends.empty() || ends.back() != end) ends.push_back(static_cast<std::uint32_t>(end));
  // The lattice keeps no view of the piece past this call.
  mecab_lattice_clear(parser.lattice);
}

}  // namespace

Result<std::unique_ptr<const JapaneseMorphemes>, std::string> JapaneseMorphemes::open(const std::string& folder) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::path(folder) / "sys.dic", error)) {
    return fail("MeCab cannot load its dictionary: no dictionary in " + folder + " (install mecab-ipadic-utf8)");
  }
  // Arguments one by one, so that a folder with a space stays one.
  std::string program = "mecab", rc_option = "-r", no_rc = "/dev/null", dictionary_option = "-d", dictionary = folder;
  char* argv[] = {program.data(), rc_option.data(), no_rc.data(), dictionary_option.data(), dictionary.data()};
  mecab_model_t* model = mecab_model_new(static_cast<int>(std::size(argv)), argv);
  if (model == nullptr) {
    const char* reason = mecab_strerror(nullptr);
    return fail(std::string("MeCab cannot load its dictionary: ") + (reason != nullptr && *reason ? reason : "no reason given"));
  }
  // The runs are UTF-8: a dictionary of another encoding would cut them
  // inside characters.
  const mecab_dictionary_info_t* info = mecab_model_dictionary_info(model);
  const std::string charset = info != nullptr && info->charset != nullptr ? info->charset : "";
  if (!ascii_iequals(charset, "utf-8") && !ascii_iequals(charset, "utf8")) {
    mecab_model_destroy(model);
    return fail("MeCab cannot load its dictionary: the dictionary in " + folder + " is " +
                (charset.empty() ? std::string("of no named encoding") : "in " + charset) + ", not UTF-8");
  }
  return std::unique_ptr<const JapaneseMorphemes>(new JapaneseMorphemes(model));
}

JapaneseMorphemes::JapaneseMorphemes(mecab_model_t* model)
    : model_(model), generation_(next_generation.fetch_add(1, std::memory_order_relaxed)) {}

JapaneseMorphemes::~JapaneseMorphemes() { mecab_model_destroy(model_); }

std::size_t japanese_piece_end(std::string_view run, std::size_t from) {
  if (run.size() - from <= kMostJapanesePiece) return run.size();
  // Offsets into the next kMostJapanesePiece bytes and the character after them.
  const std::string_view window = run.substr(from, kMostJapanesePiece + 4);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(window.data());
  const auto size = static_cast<std::int32_t>(window.size());
  std::int32_t limit = static_cast<std::int32_t>(kMostJapanesePiece);
  while (limit > 1 && continues_character(window[static_cast<std::size_t>(limit)])) --limit;
  // Back from the limit, the start of the last character with a script of
  // its own and that script; a mark between two scripts goes with the
  // first ("カー" stays whole before "漢").
  std::int32_t at = limit;
  std::int32_t next = at;
  UChar32 c;
  U8_NEXT(bytes, next, size, c);
  UScriptCode after = own_script(c);
  std::int32_t after_start = limit;
  while (at > static_cast<std::int32_t>(kMostJapanesePiece / 2)) {
    U8_PREV(bytes, 0, at, c);
    const UScriptCode before = own_script(c);
    if (before == USCRIPT_INVALID_CODE) continue;
    if (after != USCRIPT_INVALID_CODE && before != after) return from + static_cast<std::size_t>(after_start);
    after = before;
    after_start = at;
  }
  return from + static_cast<std::size_t>(limit);
}

void JapaneseMorphemes::cut(std::string_view run, std::vector<std::uint32_t>& ends) const {
  ends.clear();
  if (run.empty()) return;
  thread_local ThreadParser parser;
  if (parser.generation != generation_) {
    parser.reset();
    parser.tagger = mecab_model_new_tagger(model_);
    parser.lattice = parser.tagger != nullptr ? mecab_model_new_lattice(model_) : nullptr;
    if (parser.lattice == nullptr) {
      parser.reset();
      ends.push_back(static_cast<std::uint32_t>(run.size()));
      return;
    }
    parser.generation = generation_;
  }
  for (std::size_t from = 0; from < run.size();) {
    const std::size_t to = japanese_piece_end(run, from);
    parse_piece(parser, run, from, to, ends);
    from = to;
  }
}

std::string_view installed_japanese_dictionary() { return QUARNEL_JAPANESE_DICTIONARY; }

const InstalledJapanese& installed_japanese() {
  static const InstalledJapanese installed = [] {
    InstalledJapanese found;
    auto opened = JapaneseMorphemes::open(std::string(installed_japanese_dictionary()));
    if (opened) {
      found.morphemes = (*opened).release();
    } else {
      found.problem = std::move(opened).error();
      spdlog::info("{}: Japanese runs keep ICU's dictionary break", found.problem);
    }
    return found;
  }();
  return installed;
}

const JapaneseMorphemes* installed_japanese_morphemes() { return installed_japanese().morphemes; }

}  // namespace quarnel::core::text
