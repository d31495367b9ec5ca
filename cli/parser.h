// The table-driven parser: walks the words of a command line through a
// command tree, reads and checks every value against its declaration, checks
// occurrences, conflicts and requirements, and builds the command's record.
// Help, version and usage errors end the parse with the text to print, its
// stream and the exit status.
#pragma once

#include <any>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "cli/arg_spec.h"

namespace quarnel::cli {

struct Program {
  const CommandSpec& root;  // its own arguments are the global options
  std::string_view version;
};

// What ends a parse without a record.
struct ParseExit {
  int code = 0;          // 0 for help and version, 2 for usage errors
  bool to_stdout = true;
  std::string text;
};

inline constexpr int kUsageErrorExit = 2;

// `words` are the arguments without the program path.
std::variant<std::any, ParseExit> parse_words(const Program& program,
                                              std::span<const std::string> words);

}  // namespace quarnel::cli
