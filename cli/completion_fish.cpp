// The fish script: a function that finds the command path of the typed
// words, and one `complete` line per subcommand and option under the
// condition that the path is the command's.
#include "cli/completions.h"

namespace quarnel::cli {
namespace {

std::string single_quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    // Within fish single quotes a backslash escapes only a quote or another backslash, so no other
    // character needs care: it's becomes 'it\'s'.
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

std::string function_prefix(std::string_view program) {
  std::string name = "__";
  for (char c : program) name += (c == '-' ? '_' : c);
  return name;
}

}  // namespace

std::string fish_completion(const std::vector<CompletionCommand>& commands,
                            std::string_view program) {
  const std::string fn = function_prefix(program);
  std::string s = "# fish completion for " + std::string(program) + "\n";
  s += "set -g " + fn + "_commands";
  // Quoting makes each path a single list element despite its blanks, and `contains` then compares
  // whole elements, so a partly typed name cannot match.
  for (const CompletionCommand& c : commands) s += " " + single_quoted(c.path);
  s += "\nset -g " + fn + "_valued";
  for (const CompletionCommand& c : commands) {
    for (const CompletionOption& o : c.options) {
      if (!o.takes_value) continue;
      // Path and spelling form one element, so the same option may take a value under one command
      // and none under another.
      s += " " + single_quoted(c.path + " --" + o.long_name);
      if (o.short_name) s += " " + single_quoted(c.path + " -" + std::string(1, o.short_name));
    }
  }
  s += "\n\n";
  s += "function " + fn + "_path\n";
  // These are the tokens before the cursor without the one being typed. The program name is still
  // the first of them, which is why the next line erases it.
  s += "    set -l words (commandline -opc)\n";
  s += "    set -e words[1]\n";
  s += "    set -l path " + single_quoted(program) + "\n";
  s += "    set -l skip 0\n";
  s += "    for w in $words\n";
  s += "        if test $skip -eq 1\n";
  s += "            set skip 0\n";
  s += "            continue\n";
  s += "        end\n";
  s += "        if test \"$w\" = '--'\n";
  s += "            break\n";
  s += "        end\n";
  s += "        if contains -- \"$path $w\" $" + fn + "_valued\n";
  s += "            set skip 1\n";
  s += "            continue\n";
  s += "        end\n";
  // The path grows only if the longer one is in the command list. The added `help` subcommand has
  // no path there, so after it the path stays at the parent.
  s += "        if contains -- \"$path $w\" $" + fn + "_commands\n";
  s += "            set path \"$path $w\"\n";
  s += "        end\n";
  s += "    end\n";
  s += "    echo $path\n";
  s += "end\n\n";
  s += "function " + fn + "_at\n";
  s += "    test (" + fn + "_path) = \"$argv[1]\"\n";
  s += "end\n\n";
  // Erases completions registered earlier for the program, so that sourcing the script again does
  // not pile up duplicates. It has to come before the lines that add the new ones.
  s += "complete -c " + std::string(program) + " -e\n";
  for (const CompletionCommand& c : commands) {
    // Quoted twice: the inner quotes keep a path with blanks as one argument of the _at function,
    // the outer ones keep the whole condition as one argument of -n. The inner quotes come out as
    // \' in the script.
    const std::string condition = "-n " + single_quoted(fn + "_at " + single_quoted(c.path));
    const std::string head = "complete -c " + std::string(program) + " " + condition;
    // Where a command takes no file paths as positionals, offer no files.
    bool file_positional = false;
    for (const CompletionPositional& p : c.positionals) file_positional = file_positional || p.path;
    if (!file_positional) s += head + " -f\n";
    for (const auto& [name, about] : c.subcommands) {
      s += head + " -f -a " + single_quoted(name) + " -d " + single_quoted(about) + "\n";
    }
    for (const CompletionPositional& p : c.positionals) {
      if (p.words.empty()) continue;
      std::string words;
      // fish splits the -a text at blanks into separate candidates, so one line covers all the
      // words, without their help texts.
      for (const Word& w : p.words) words += (words.empty() ? "" : " ") + std::string(w.word);
      s += head + " -f -a " + single_quoted(words) + "\n";
    }
    for (const CompletionOption& o : c.options) {
      std::string line = head;
      if (o.short_name) line += " -s " + std::string(1, o.short_name);
      line += " -l " + o.long_name;
      if (o.takes_value) {
        if (o.path) {
          // -r demands a value and -F offers files for it even where the command's own line has
          // switched them off with -f. A path option gets this even if it also has words.
          line += " -r -F";
        } else if (!o.words.empty()) {
          std::string words;
          for (const Word& w : o.words) {
            words += (words.empty() ? "" : " ") + std::string(w.word);
          }
          line += " -x -a " + single_quoted(words);
        } else {
          // -x stands for -r and -f together: a value is required and no file names are offered.
          line += " -x";
        }
      }
      if (!o.help.empty()) line += " -d " + single_quoted(o.help);
      s += line + "\n";
    }
  }
  return s;
}

}  // namespace quarnel::cli
