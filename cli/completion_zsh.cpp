// The zsh script: one function per command path over `_arguments`; a
// command with subcommands hands the rest of the line to the chosen one.
#include "cli/completions.h"

namespace quarnel::cli {
namespace {

// A text inside single quotes.
std::string single_quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside zsh single quotes, so the text closes the quotes, adds an
      // escaped quote and opens them again: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// A description inside an `_arguments` spec's brackets.
std::string spec_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '[' || c == ']') out += '\\';
    out += c;
  }
  return out;
}

// A message between an `_arguments` spec's colons, or a `_describe` name.
std::string colon_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == ':') out += '\\';
    out += c;
  }
  return out;
}

// Blanks become two underscores and hyphens stay, so "quarnel-cli cards" gives
// _quarnel-cli__cards. The definitions and the calls from a parent command both go through here
// and so agree.
std::string function_name(std::string_view path) {
  std::string name = "_";
  for (char c : path) name += (c == ' ' ? std::string("__") : std::string(1, c));
  return name;
}

// A word list takes precedence over file completion. The loop leaves a blank after the last word,
// and that blank is overwritten by the closing bracket, which is why the list must not be empty
// there.
std::string action_of(bool path, const std::vector<Word>& words) {
  if (!words.empty()) {
    std::string s = "(";
    for (const Word& w : words) s += std::string(w.word) + " ";
    s.back() = ')';
    return s;
  }
  // A single blank as the action makes `_arguments` show the message without offering any
  // candidates.
  return path ? "_files" : " ";
}

// Gives one quoted spec per spelling. A path option with long name out and short name o, not
// repeatable, yields (--out -o)--out=[help]:out:_files and (--out -o)-o+[help]:out:_files, so
// using either spelling rules out both.
std::vector<std::string> option_specs(const CompletionOption& o) {
  std::vector<std::string> names{"--" + o.long_name};
  if (o.short_name) names.push_back(std::string("-") + o.short_name);
  std::string exclusion;
  if (o.long_name == "help" || o.long_name == "version") {
    // The hyphen excludes all other options and the star the remaining arguments, so nothing more
    // is offered after these two.
    exclusion = "(- *)";
  } else if (!o.repeatable) {
    exclusion = "(";
    for (std::size_t i = 0; i < names.size(); ++i) exclusion += (i ? " " : "") + names[i];
    exclusion += ")";
  }
  std::vector<std::string> specs;
  for (const std::string& name : names) {
    std::string s = exclusion;
    if (o.repeatable) s += "*";
    s += name;
    // A short spelling is exactly two characters long. "=" lets the value follow an equals sign or
    // come as the next word; "+" lets it follow directly or as the next word.
    if (o.takes_value) s += name.size() > 2 ? "=" : "+";
    s += "[" + spec_text(o.help) + "]";
    if (o.takes_value) s += ":" + colon_text(o.long_name) + ":" + action_of(o.path, o.words);
    specs.push_back(single_quoted(s));
  }
  return specs;
}

void append_arguments(std::string& s, const CompletionCommand& c, bool group) {
  s += "    _arguments -s -S -C \\\n";
  for (const CompletionOption& o : c.options) {
    for (const std::string& spec : option_specs(o)) s += "        " + spec + " \\\n";
  }
  if (group) {
    s += "        ':command:->command' \\\n";
    // The double colon after the star narrows `words` to the positional arguments, so the function
    // called for a subcommand sees that subcommand's name as its first word.
    s += "        '*::arg:->args' \\\n";
  } else {
    for (const CompletionPositional& p : c.positionals) {
      std::string spec = p.multiple ? "*:" : (p.required ? ":" : "::");
      spec += colon_text(p.value_name) + ":" + action_of(p.path, p.words);
      s += "        " + single_quoted(spec) + " \\\n";
    }
  }
  // Ends the chain of continued lines; each line before it must finish with a backslash.
  s += "        && ret=0\n";
}

}  // namespace

std::string zsh_completion(const std::vector<CompletionCommand>& commands,
                           std::string_view program) {
  std::string s = "#compdef " + std::string(program) + "\n\n";
  for (const CompletionCommand& c : commands) {
    const bool group = !c.subcommands.empty();
    s += function_name(c.path) + "() {\n";
    s += "    local context curcontext=\"$curcontext\" state line ret=1\n";
    s += "    typeset -A opt_args\n";
    append_arguments(s, c, group);
    if (group) {
      s += "    case $state in\n";
      s += "        command)\n";
      s += "            local -a commands\n";
      s += "            commands=(\n";
      for (const auto& [name, about] : c.subcommands) {
        // `_describe` splits at the first unescaped colon, so only the name is escaped.
        s += "                " + single_quoted(colon_text(name) + ":" + about) + "\n";
      }
      s += "            )\n";
      s += "            _describe -t commands 'command' commands && ret=0\n";
      s += "            ;;\n";
      s += "        args)\n";
      s += "            curcontext=\"${curcontext%:*:*}:" + function_name(c.path).substr(1) +
           "-$line[1]:\"\n";
      s += "            case $line[1] in\n";
      for (const auto& [name, about] : c.subcommands) {
        // The added `help` entry has no command path, so no function exists for it to call.
        if (name == "help") continue;
        s += "                " + name + ") " + function_name(c.path + " " + name) + " && ret=0 ;;\n";
      }
      s += "            esac\n";
      s += "            ;;\n";
      s += "    esac\n";
    }
    s += "    return ret\n";
    s += "}\n\n";
  }
  const std::string root = function_name(program);
  // When autoloaded, the file's body runs as the root function itself and must go on to complete.
  // When sourced, it only registers.
  s += "if [ \"$funcstack[1]\" = \"" + root + "\" ]; then\n";
  s += "    " + root + " \"$@\"\n";
  s += "else\n";
  s += "    compdef " + root + " " + std::string(program) + "\n";
  s += "fi\n";
  return s;
}

}  // namespace quarnel::cli
