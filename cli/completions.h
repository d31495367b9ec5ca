// Shell completion scripts for bash, elvish, fish, powershell and zsh, all
// written from the command tree: at every command path, its subcommands,
// its options (with the global ones, help and version), the words an enum
// option takes and which values are file paths. Each script finds the
// command path by walking the typed words, skipping option values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/arg_spec.h"
#include "cli/value_enums.h"

namespace quarnel::cli {

std::string completion_script(Shell shell, const CommandSpec& root, std::string_view program);

// The flattened view every generator reads.
struct CompletionOption {
  std::string long_name;  // without "--"
  char short_name = 0;
  std::string help;
  bool takes_value = false;
  bool path = false;        // complete file names for the value
  bool repeatable = false;  // may be given again
  std::vector<Word> words;  // the only values it takes
};

struct CompletionPositional {
  std::string value_name;
  std::string help;
  bool path = false;
  bool multiple = false;
  bool required = false;
  std::vector<Word> words;
};

struct CompletionCommand {
  std::string path;                                             // "quarnel-cli cards list"
  std::vector<std::pair<std::string, std::string>> subcommands;  // name, about; `help` last
  std::vector<CompletionOption> options;                         // own, global, help, version
  std::vector<CompletionPositional> positionals;
};

// Depth first, in declaration order, the root first.
std::vector<CompletionCommand> completion_commands(const CommandSpec& root,
                                                   std::string_view program);

// A text in single quotes where a quote inside is written twice (elvish,
// PowerShell).
std::string doubled_single_quoted(std::string_view text);

std::string bash_completion(const std::vector<CompletionCommand>& commands, std::string_view program);
std::string elvish_completion(const std::vector<CompletionCommand>& commands,
                              std::string_view program);
std::string fish_completion(const std::vector<CompletionCommand>& commands, std::string_view program);
std::string powershell_completion(const std::vector<CompletionCommand>& commands,
                                  std::string_view program);
std::string zsh_completion(const std::vector<CompletionCommand>& commands, std::string_view program);

}  // namespace quarnel::cli
