// The process-wide cache of compiled configuration patterns. Scope tests and
// URL rewriting run for every discovered link, so each pattern is compiled
// once; a pattern that does not compile is remembered as absent too. The
// cache is emptied whole when it passes 4096 entries, which bounds it when
// configurations change while the program runs.
#pragma once

#include <memory>
#include <string_view>

namespace re2 {
class RE2;
}

namespace quarnel::core::text {

// `whole_match` compiles the pattern as \A(?:pattern)\z. Null when the
// pattern does not compile. Matching on the returned handle needs no lock.
std::shared_ptr<const re2::RE2> compile_cached_pattern(std::string_view pattern, bool whole_match);

}  // namespace quarnel::core::text
