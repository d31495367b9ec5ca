// The English spelling dictionary: Debian's en_US Hunspell affix file and
// word list, compiled into the program as two texts and loaded once per
// process on first use. A failed load is logged once ("could not load the
// en_US dictionary: {}") and remembered; runs then go without spelling.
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

// The two compiled-in texts.
std::string_view en_us_affix_text();
std::string_view en_us_word_list_text();

// A checker over the given texts, or the reason it could not be built.
core::Result<std::unique_ptr<WordChecker>, std::string> load_dictionary(std::string_view affix,
                                                                         std::string_view words);

}  // namespace quarnel::analysis
