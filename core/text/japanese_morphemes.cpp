#include "core/text/japanese_morphemes.h"

#include <mecab.h>
#include <spdlog/spdlog.h>

#include <atomic>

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

}  // namespace

Result<std::unique_ptr<const JapaneseMorphemes>, std::string> JapaneseMorphemes::open(const std::string& arguments) {
  mecab_model_t* model = mecab_model_new2(arguments.c_str());
  if (model == nullptr) {
    const char* reason = mecab_strerror(nullptr);
    return fail(std::string("MeCab cannot load its dictionary: ") + (reason != nullptr && *reason ? reason : "no reason given"));
  }
  return std::unique_ptr<const JapaneseMorphemes>(new JapaneseMorphemes(model));
}

JapaneseMorphemes::JapaneseMorphemes(mecab_model_t* model)
    : model_(model), generation_(next_generation.fetch_add(1, std::memory_order_relaxed)) {}

JapaneseMorphemes::~JapaneseMorphemes() { mecab_model_destroy(model_); }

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
  mecab_lattice_set_sentence2(parser.lattice, run.data(), run.size());
  if (mecab_parse_lattice(parser.tagger, parser.lattice) != 0) {
    for (const mecab_node_t* node = mecab_lattice_get_bos_node(parser.lattice); node != nullptr; node = node->next) {
      if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE || node->length == 0) continue;
      if (node->surface < run.data() || node->surface > run.data() + run.size()) continue;
      const std::size_t end = static_cast<std::size_t>(node->surface - run.data()) + node->length;
      if (end <= run.size() && (ends.empty() || end > ends.back())) ends.push_back(static_cast<std::uint32_t>(end));
    }
  }
  if (ends.empty() || ends.back() != run.size()) ends.push_back(static_cast<std::uint32_t>(run.size()));
  // The lattice keeps no view of the run past this call.
  mecab_lattice_clear(parser.lattice);
}

const JapaneseMorphemes* installed_japanese_morphemes() {
  // Never closed: a thread's tagger may outlive the statics at exit.
  static const JapaneseMorphemes* const morphemes = [] {
    auto opened = JapaneseMorphemes::open("");
    if (!opened) {
      spdlog::debug("{}: Japanese runs keep ICU's dictionary break", opened.error());
      return static_cast<const JapaneseMorphemes*>(nullptr);
    }
    return (*opened).release();
  }();
  return morphemes;
}

}  // namespace quarnel::core::text
