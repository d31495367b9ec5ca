// The bash script: tables keyed by command path, and one function that finds
// the path of the words typed so far and completes the current word.
#include "cli/completions.h"

namespace quarnel::cli {
namespace {

// Names and words of the grammar are plain; a double-quoted key only has to
// keep its blanks.
std::string dquoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // These four characters keep a special meaning inside bash double quotes, so they get a
    // backslash: a$b comes out as "a\$b", while blanks pass through unchanged.
    if (c == '"' || c == '\\' || c == '$' || c == '`') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The result names the completion function and also prefixes the table names, and a bash variable
// name cannot hold a hyphen: quarnel-cli gives _quarnel_cli.
std::string function_name(std::string_view program) {
  std::string name = "_";
  for (char c : program) name += (c == '-' ? '_' : c);
  return name;
}

// The joined list goes to `compgen -W`, which splits it at blanks again, so a word must not
// contain a blank itself.
std::string words_of(const std::vector<Word>& words) {
  std::string s;
  for (const Word& w : words) {
    if (!s.empty()) s += ' ';
    s += w.word;
  }
  return s;
}

}  // namespace

std::string bash_completion(const std::vector<CompletionCommand>& commands,
                            std::string_view program) {
  const std::string fn = function_name(program);
  std::string subs, opts, valued, values, paths, positional_words;
  for (const CompletionCommand& c : commands) {
    std::string names;
    for (const auto& [name, about] : c.subcommands) names += (names.empty() ? "" : " ") + name;
    // A command without subcommands gets no entry, not an empty one: the script tests whether the
    // key is set, and a leaf command has to fall through to the _args table.
    if (!names.empty()) subs += "    [" + dquoted(c.path) + "]=" + dquoted(names) + "\n";
    std::string all;
    std::string taking;
    for (const CompletionOption& o : c.options) {
      std::vector<std::string> spellings{"--" + o.long_name};
      if (o.short_name) spellings.push_back(std::string("-") + o.short_name);
      for (const std::string& s : spellings) {
        all += (all.empty() ? "" : " ") + s;
        if (!o.takes_value) continue;
        taking += " " + s;
        // The key has the same shape as the script's "$cmd $prev". Long and short spellings get
        // separate entries, because the lookup uses the option as it was typed.
        const std::string key = dquoted(c.path + " " + s);
        if (!o.words.empty()) values += "    [" + key + "]=" + dquoted(words_of(o.words)) + "\n";
        if (o.path) paths += "    [" + key + "]=1\n";
      }
    }
    opts += "    [" + dquoted(c.path) + "]=" + dquoted(all) + "\n";
    // Each spelling has a blank before it and the list ends with one, so the script can look for a
    // whole word between blanks: with " --data-dir " stored, a typed --data does not match.
    valued += "    [" + dquoted(c.path) + "]=" + dquoted(taking + " ") + "\n";
    if (!c.positionals.empty() && !c.positionals.front().words.empty()) {
      positional_words += "    [" + dquoted(c.path) + "]=" + dquoted(words_of(c.positionals.front().words)) + "\n";
    }
  }

  std::string s;
  s += "# bash completion for " + std::string(program) + "\n";
  // With -g the tables stay global even if the script is sourced from inside a function; a plain
  // declare would make them local there and lose them before the first completion.
  s += "declare -gA " + fn + "_subs=(\n" + subs + ")\n";
  s += "declare -gA " + fn + "_opts=(\n" + opts + ")\n";
  s += "declare -gA " + fn + "_valued=(\n" + valued + ")\n";
  s += "declare -gA " + fn + "_values=(\n" + values + ")\n";
  s += "declare -gA " + fn + "_paths=(\n" + paths + ")\n";
  s += "declare -gA " + fn + "_args=(\n" + positional_words + ")\n\n";
  s += fn + "() {\n";
  s += "    local cur prev cmd i w key\n";
  s += "    COMPREPLY=()\n";
  s += "    cur=\"${COMP_WORDS[COMP_CWORD]}\"\n";
  s += "    prev=\"\"\n";
  s += "    (( COMP_CWORD > 0 )) && prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n";
  s += "    cmd=" + dquoted(program) + "\n";
  s += "    for (( i = 1; i < COMP_CWORD; i++ )); do\n";
  s += "        w=\"${COMP_WORDS[i]}\"\n";
  s += "        [[ \"$w\" == \"--\" ]] && break\n";
  s += "        if [[ \"${" + fn + "_valued[$cmd]}\" == *\" $w \"* ]]; then\n";
  // Steps over the option's value so that it cannot be taken for a subcommand: in "--data-dir
  // crawl crawl" the first crawl is the value and the second extends cmd.
  s += "            (( i++ ))\n";
  s += "            continue\n";
  s += "        fi\n";
  s += "        if [[ \"$w\" != -* && \" ${" + fn + "_subs[$cmd]} \" == *\" $w \"* ]]; then\n";
  s += "            cmd=\"$cmd $w\"\n";
  s += "        fi\n";
  s += "    done\n";
  s += "    key=\"$cmd $prev\"\n";
  // The checks on the previous word come before those on the current one, since a word after a
  // value-taking option is its value even if it starts with a hyphen.
  s += "    if [[ -n \"${" + fn + "_values[$key]+set}\" ]]; then\n";
  s += "        COMPREPLY=( $(compgen -W \"${" + fn + "_values[$key]}\" -- \"$cur\") )\n";
  s += "        return 0\n";
  s += "    fi\n";
  s += "    if [[ -n \"${" + fn + "_paths[$key]+set}\" ]]; then\n";
  s += "        COMPREPLY=( $(compgen -f -- \"$cur\") )\n";
  s += "        return 0\n";
  s += "    fi\n";
  s += "    if [[ -n \"$prev\" && \"${" + fn + "_valued[$cmd]}\" == *\" $prev \"* ]]; then\n";
  // The value is free text. COMPREPLY stays empty, which hands over to the bashdefault and default
  // fallbacks registered on the last line.
  s += "        return 0\n";
  s += "    fi\n";
  s += "    if [[ \"$cur\" == -* ]]; then\n";
  s += "        COMPREPLY=( $(compgen -W \"${" + fn + "_opts[$cmd]}\" -- \"$cur\") )\n";
  s += "        return 0\n";
  s += "    fi\n";
  s += "    if [[ -n \"${" + fn + "_subs[$cmd]+set}\" ]]; then\n";
  s += "        COMPREPLY=( $(compgen -W \"${" + fn + "_subs[$cmd]}\" -- \"$cur\") )\n";
  s += "        return 0\n";
  s += "    fi\n";
  s += "    if [[ -n \"${" + fn + "_args[$cmd]+set}\" ]]; then\n";
  s += "        COMPREPLY=( $(compgen -W \"${" + fn + "_args[$cmd]}\" -- \"$cur\") )\n";
  s += "        return 0\n";
  s += "    fi\n";
  s += "    COMPREPLY=( $(compgen -f -- \"$cur\") )\n";
  s += "}\n\n";
  s += "complete -F " + fn + " -o bashdefault -o default " + std::string(program) + "\n";
  return s;
}

}  // namespace quarnel::cli
