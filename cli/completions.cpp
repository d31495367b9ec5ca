/*
 * Flattens the command tree into a list with one entry per command path and hands that list to the
 * generator of the requested shell. completion_script is the way in: it calls completion_commands,
 * which walks the tree recursively through collect, and then picks one generator. The list is
 * built anew on each call, and no state is kept between calls.
 */
#include "cli/completions.h"

#include "cli/help.h"

namespace quarnel::cli {
namespace {

CompletionOption option_of(const ArgSpec& a) {
  CompletionOption o;
  o.long_name = a.long_name;
  o.short_name = a.short_name;
  o.help = std::string(a.help_text);
  o.takes_value = a.takes_value();
  o.path = a.kind == ValueKind::path;
  o.repeatable = a.multiple;
  o.words.assign(a.words.begin(), a.words.end());
  return o;
}

void collect(const CommandSpec& command, const std::string& path,
             std::span<const ArgSpec> globals, std::vector<CompletionCommand>& out) {
  CompletionCommand c;
  c.path = path;
  for (const CommandSpec& sub : command.subcommands) {
    c.subcommands.emplace_back(std::string(sub.name), std::string(sub.about));
  }
  // `help` is listed as a subcommand only; it gets no CompletionCommand of its own, so generators
  // must not expect a path for it.
  if (!command.subcommands.empty()) c.subcommands.emplace_back("help", kHelpSubcommandAbout);
  for (const ArgSpec& a : command.args) {
    if (a.positional) {
      CompletionPositional p;
      p.value_name = a.value_name;
      p.help = std::string(a.help_text);
      p.path = a.kind == ValueKind::path;
      p.multiple = a.multiple;
      p.required = a.required;
      p.words.assign(a.words.begin(), a.words.end());
      c.positionals.push_back(std::move(p));
    } else {
      c.options.push_back(option_of(a));
    }
  }
  for (const ArgSpec& g : globals) {
    bool own = false;
    // An argument with the same id declared on the command itself wins over the global one. At the
    // root the globals are its own arguments, so none is added twice.
    for (const ArgSpec& a : command.args) own = own || a.id == g.id;
    if (!own) c.options.push_back(option_of(g));
  }
  CompletionOption help;
  help.long_name = "help";
  help.short_name = 'h';
  help.help = "Print help";
  c.options.push_back(help);
  CompletionOption version;
  version.long_name = "version";
  version.short_name = 'V';
  version.help = "Print version";
  c.options.push_back(version);
  // Stored before the recursion so that a parent precedes its children. c is moved from here; the
  // loop below reads the spec instead.
  out.push_back(std::move(c));
  for (const CommandSpec& sub : command.subcommands) {
    collect(sub, path + " " + std::string(sub.name), globals, out);
  }
}

}  // namespace

std::vector<CompletionCommand> completion_commands(const CommandSpec& root,
                                                   std::string_view program) {
  std::vector<CompletionCommand> out;
  collect(root, std::string(program), root.args, out);
  return out;
}

std::string doubled_single_quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    // it's becomes 'it''s', and an empty text gives just the two outer quotes.
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

std::string completion_script(Shell shell, const CommandSpec& root, std::string_view program) {
  const auto commands = completion_commands(root, program);
  switch (shell) {
    case Shell::bash: return bash_completion(commands, program);
    case Shell::elvish: return elvish_completion(commands, program);
    case Shell::fish: return fish_completion(commands, program);
    case Shell::powershell: return powershell_completion(commands, program);
    case Shell::zsh: return zsh_completion(commands, program);
  }
  // Reached only for a Shell value outside the five cases.
  return {};
}

}  // namespace quarnel::cli
