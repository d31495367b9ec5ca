// The elvish script: maps from command path to subcommands, value-taking
// options and candidates, and an argument completer that walks the words.
#include "cli/completions.h"

namespace quarnel::cli {
namespace {

std::string single_quoted(std::string_view text) { return doubled_single_quoted(text); }

// An elvish list literal separates its items by blanks: two items a and b give ['a' 'b'], and no
// items give [], which is still a valid list.
std::string list_of(const std::vector<std::string>& items) {
  std::string s = "[";
  for (std::size_t i = 0; i < items.size(); ++i) s += (i ? " " : "") + single_quoted(items[i]);
  return s + "]";
}

}  // namespace

std::string elvish_completion(const std::vector<CompletionCommand>& commands,
                              std::string_view program) {
  std::string subs = "var subs = [\n";
  std::string valued = "var valued = [\n";
  std::string values = "var values = [\n";
  std::string candidates = "var candidates = [\n";
  for (const CompletionCommand& c : commands) {
    std::vector<std::string> names;
    std::vector<std::string> taking;
    // Holds one [text description] pair per candidate, each with a blank in front. The script
    // later reads them as $c[0] and $c[1].
    std::string cands;
    for (const auto& [name, about] : c.subcommands) {
      names.push_back(name);
      cands += " [" + single_quoted(name) + " " + single_quoted(about) + "]";
    }
    for (const CompletionOption& o : c.options) {
      std::vector<std::string> spellings{"--" + o.long_name};
      if (o.short_name) spellings.push_back(std::string("-") + o.short_name);
      for (const std::string& sp : spellings) {
        cands += " [" + single_quoted(sp) + " " + single_quoted(o.help) + "]";
        if (!o.takes_value) continue;
        taking.push_back(sp);
        if (!o.words.empty()) {
          std::vector<std::string> words;
          for (const Word& w : o.words) words.emplace_back(w.word);
          // Filled only for options with a fixed word list, one key per spelling. The script
          // therefore asks has-key before it reads from this map.
          values += "    &" + single_quoted(c.path + " " + sp) + "=" + list_of(words) + "\n";
        }
      }
    }
    // The words of all positionals go into one candidate list, so the script offers them together,
    // whatever the number of positionals already typed.
    for (const CompletionPositional& p : c.positionals) {
      for (const Word& w : p.words) {
        cands += " [" + single_quoted(std::string(w.word)) + " " + single_quoted(std::string(w.help)) + "]";
      }
    }
    // The three maps keyed by path alone get an entry for each command, even when its list is
    // empty. The script indexes them without a check, and a missing key raises an exception in
    // elvish.
    subs += "    &" + single_quoted(c.path) + "=" + list_of(names) + "\n";
    valued += "    &" + single_quoted(c.path) + "=" + list_of(taking) + "\n";
    candidates += "    &" + single_quoted(c.path) + "=[" + cands + " ]\n";
  }
  subs += "]\n";
  valued += "]\n";
  values += "]\n";
  candidates += "]\n";

  std::string s = "# elvish completion for " + std::string(program) + "\n";
  s += "use str\n\n";
  s += subs + valued + values + candidates + "\n";
  s += "set edit:completion:arg-completer[" + std::string(program) + "] = {|@words|\n";
  s += "    var path = " + single_quoted(program) + "\n";
  s += "    var skip = $false\n";
  // Leaves out the program name and the word being completed. For the four words quarnel-cli,
  // crawl, --robots and '' the slice is 1..3, which holds crawl and --robots.
  s += "    var typed = $words[1..(- (count $words) 1)]\n";
  s += "    var current = $words[-1]\n";
  s += "    var previous = ''\n";
  s += "    for w $typed {\n";
  // Set before the skip test, so that when the loop ends with $skip true, $previous is the option
  // still waiting for its value. The key built after the loop relies on this.
  s += "        set previous = $w\n";
  s += "        if $skip {\n";
  s += "            set skip = $false\n";
  s += "            continue\n";
  s += "        }\n";
  s += "        if (==s $w '--') {\n";
  s += "            break\n";
  s += "        }\n";
  s += "        if (has-value $valued[$path] $w) {\n";
  s += "            set skip = $true\n";
  s += "            continue\n";
  s += "        }\n";
  s += "        if (has-value $subs[$path] $w) {\n";
  s += "            set path = $path' '$w\n";
  s += "        }\n";
  s += "    }\n";
  s += "    var key = $path' '$previous\n";
  s += "    if (and $skip (has-key $values $key)) {\n";
  s += "        for v $values[$key] {\n";
  s += "            if (str:has-prefix $v $current) {\n";
  s += "                edit:complex-candidate $v\n";
  s += "            }\n";
  s += "        }\n";
  // The awaited value has no word list, so file names are offered, whether or not the option is
  // marked as taking a path.
  s += "    } elif $skip {\n";
  s += "        edit:complete-filename $current\n";
  s += "    } else {\n";
  s += "        for c $candidates[$path] {\n";
  s += "            if (str:has-prefix $c[0] $current) {\n";
  // Only $c[0] is inserted into the command line; the description appears just in the displayed
  // text.
  s += "                edit:complex-candidate $c[0] &display=$c[0]' ('$c[1]')'\n";
  s += "            }\n";
  s += "        }\n";
  s += "    }\n";
  s += "}\n";
  return s;
}

}  // namespace quarnel::cli
