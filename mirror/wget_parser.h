// The wget command line: the word loop, long options with unique prefixes
// and attached values, clusters of short options, the "-n" pairs and the
// "--no-" forms of switches. What each option does is wget_options.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/core_error.h"
#include "core/result.h"
#include "mirror/wget_options.h"

namespace quarnel::mirror {

struct WgetOption {
  std::string_view name;
  char short_letter = 0;  // 0: none
  bool takes_value = false;
};

// The 110 options, in the order the ambiguity message lists candidates.
const std::vector<WgetOption>& wget_option_table();

// The option a long name as typed stands for: an exact name, else the one
// option it is a prefix of. Fails "unknown option --NAME" or "option --NAME
// is ambiguous (a, b, ...)".
core::Result<WgetOption, core::CoreError> resolve_long_option(std::string_view typed);

// The "--no-" form of a switch that is not itself an option.
WgetStatus negate_wget_flag(MirrorOptions& options, std::string_view name);

// The words of a command line (a first word "wget" or ".../wget" is
// skipped) as MirrorOptions with the warnings, or the first failure.
core::Result<WgetFlags, core::CoreError> parse_wget_flags(const std::vector<std::string>& words,
                                                          const WgetConfinement& confinement = {});

}  // namespace quarnel::mirror
