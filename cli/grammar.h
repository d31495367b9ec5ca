// The grammar of `quarnel-cli`: the command tree declared once, its parse
// into a `Cli` record, and the list of every command's help text that the
// desktop program shows.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cli/arg_spec.h"
#include "cli/args.h"
#include "cli/parser.h"

namespace quarnel::cli {

inline constexpr std::string_view kProgramName = "quarnel-cli";

// The root command with the 27 commands below it; built on first use.
const CommandSpec& command_tree();

// Parses the arguments that follow the program path.
std::variant<Cli, ParseExit> parse_command_line(std::span<const std::string> words);

struct CommandHelp {
  std::string path;  // "quarnel-cli cards scenarios list"
  std::string text;  // the long help, plain text
};

// The root and every command below it, depth first in declaration order;
// each text lists the command's own arguments and the help option only.
const std::vector<CommandHelp>& command_help_texts();

}  // namespace quarnel::cli
