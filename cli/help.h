// Help and usage texts rendered from the declarations: the short form (-h)
// with one line per entry, and the long form (--help) with the long about
// text, each entry's help on lines of its own and the help of enum words.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cli/arg_spec.h"

namespace quarnel::cli {

struct HelpContext {
  std::string path;                  // the program name shown: "quarnel-cli cards list"
  std::span<const ArgSpec> globals;  // options of the root listed after the command's own
  bool version = true;               // list -V, --version
  bool help_subcommand = true;       // list the `help` subcommand of a command with subcommands
};

std::string render_help(const CommandSpec& command, const HelpContext& context, bool long_form);

// "quarnel-cli export [OPTIONS] --out <PATH> <CRAWL>"
std::string usage_line(const CommandSpec& command, std::string_view path);

// An argument as messages name it: "--out <PATH>", "--gzip", "<CRAWL>", "<NAMES>...".
std::string arg_display(const ArgSpec& arg);

inline constexpr std::string_view kHelpSubcommandAbout =
    "Print this message or the help of the given subcommand(s)";

}  // namespace quarnel::cli
