// The English spelling dictionaries: Debian's en_US and en_GB Hunspell affix
// files and word lists, compiled into the program as texts and each loaded
// once per process on first use. A failed load is logged once ("could not
// load the en_US dictionary: {}") and remembered; runs then go without
// spelling (without en_GB, British pages are read with en_US).
#pragma once

#include <string>
#include <string_view>

#include "analysis/page_summary.h"
#include "core/result.h"

namespace quarnel::analysis {

// The process-wide dictionary, or null when it could not be loaded. Shared
// by every run; its checks are serialised, since Hunspell is not safe to
// call from two threads at once.
const WordChecker* english_dictionary();
// The same for Debian's en_GB dictionary (logged as "could not load the
// en_GB dictionary: {}"), and a checker that accepts a word either of the
// two accepts (en_US alone when en_GB did not load).
const WordChecker* british_dictionary();
const WordChecker* any_english_dictionary();

// The context's spellers, each with an empty memo: en_US, en_GB (en_US when
// it did not load) and either; none of them when en_US did not load.
void add_spellers(SummaryContext& context);

// The compiled-in texts.
std::string_view en_us_affix_text();
std::string_view en_us_word_list_text();
std::string_view en_gb_affix_text();
std::string_view en_gb_word_list_text();

// A checker over the given texts, or the reason it could not be built.
core::Result<std::unique_ptr<WordChecker>, std::string> load_dictionary(std::string_view affix,
                                                                         std::string_view words);

}  // namespace quarnel::analysis
