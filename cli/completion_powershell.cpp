// The PowerShell script: an argument completer that walks the typed words to
// the command path and offers that path's candidates.
#include "cli/completions.h"

namespace quarnel::cli {
namespace {

std::string single_quoted(std::string_view text) { return doubled_single_quoted(text); }

// Builds one candidate line. The text serves both as what is inserted and as what the list shows;
// it also replaces an empty tip, because the CompletionResult constructor rejects an empty
// tooltip.
std::string result(std::string_view text, std::string_view type, std::string_view tip) {
  return "                [CompletionResult]::new(" + single_quoted(text) + ", " +
         single_quoted(text) + ", [CompletionResultType]::" + std::string(type) + ", " +
         single_quoted(tip.empty() ? text : tip) + ")\n";
}

}  // namespace

std::string powershell_completion(const std::vector<CompletionCommand>& commands,
                                  std::string_view program) {
  // A flat array of "path option" strings, so the script needs one -contains test to learn whether
  // a word takes a value under the current path.
  std::string valued = "    $valued = @(";
  bool first = true;
  for (const CompletionCommand& c : commands) {
    for (const CompletionOption& o : c.options) {
      if (!o.takes_value) continue;
      std::vector<std::string> spellings{"--" + o.long_name};
      if (o.short_name) spellings.push_back(std::string("-") + o.short_name);
      for (const std::string& sp : spellings) {
        valued += (first ? "" : ", ") + single_quoted(c.path + " " + sp);
        first = false;
      }
    }
  }
  valued += ")\n";
  std::string subs = "    $subs = @(";
  // The flag is shared with the loop above and must be reset, or the second array would start with
  // a comma.
  first = true;
  for (const CompletionCommand& c : commands) {
    for (const auto& [name, about] : c.subcommands) {
      subs += (first ? "" : ", ") + single_quoted(c.path + " " + name);
      first = false;
    }
  }
  subs += ")\n";
  std::string values = "    $values = @{\n";
  for (const CompletionCommand& c : commands) {
    for (const CompletionOption& o : c.options) {
      // Options without a word list get no key. The script finds ContainsKey false for them and
      // returns without candidates.
      if (!o.takes_value || o.words.empty()) continue;
      std::string words;
      for (const Word& w : o.words) words += (words.empty() ? "" : ", ") + single_quoted(w.word);
      values += "        " + single_quoted(c.path + " --" + o.long_name) + " = @(" + words + ")\n";
      if (o.short_name) {
        values += "        " + single_quoted(c.path + " -" + std::string(1, o.short_name)) +
                  " = @(" + words + ")\n";
      }
    }
  }
  values += "    }\n";

  std::string s = "# PowerShell completion for " + std::string(program) + "\n";
  // PowerShell accepts using statements only ahead of all other statements, so nothing but
  // comments may be written before these two lines.
  s += "using namespace System.Management.Automation\n";
  s += "using namespace System.Management.Automation.Language\n\n";
  s += "Register-ArgumentCompleter -Native -CommandName " + single_quoted(program) +
       " -ScriptBlock {\n";
  s += "    param($wordToComplete, $commandAst, $cursorPosition)\n";
  // The tables are placed inside the script block, so they are local to each call and leave no
  // variables in the user's session.
  s += valued + subs + values;
  s += "    $path = " + single_quoted(program) + "\n";
  s += "    $skip = $false\n";
  s += "    $previous = ''\n";
  s += "    $elements = $commandAst.CommandElements\n";
  s += "    for ($i = 1; $i -lt $elements.Count; $i++) {\n";
  s += "        $word = $elements[$i].ToString()\n";
  s += "        if ($elements[$i].Extent.StartOffset -ge $cursorPosition) { break }\n";
  // The last element equal to the word being completed is still unfinished and must not move the
  // path: for "quarnel-cli cr" the loop stops at index 1 with the path at the program. After a
  // trailing blank there is no such element, and the loop runs to its end.
  s += "        if ($word -eq $wordToComplete -and $i -eq $elements.Count - 1) { break }\n";
  // Recorded before the skip test, so if the loop ends while a value is awaited, $previous is the
  // option and completes the lookup key.
  s += "        $previous = $word\n";
  s += "        if ($skip) { $skip = $false; continue }\n";
  s += "        if ($word -eq '--') { break }\n";
  s += "        if ($valued -contains \"$path $word\") { $skip = $true; continue }\n";
  s += "        if ($subs -contains \"$path $word\") { $path = \"$path $word\" }\n";
  s += "    }\n";
  s += "    if ($skip) {\n";
  s += "        $key = \"$path $previous\"\n";
  s += "        if ($values.ContainsKey($key)) {\n";
  s += "            $values[$key] | Where-Object { $_ -like \"$wordToComplete*\" } |\n";
  s += "                ForEach-Object { [CompletionResult]::new($_, $_, "
       "[CompletionResultType]::ParameterValue, $_) }\n";
  s += "        }\n";
  // Leaves in either case: where a value is expected, subcommands and options must not be offered.
  s += "        return\n";
  s += "    }\n";
  // The @( ) keeps the result an array even if the matching branch yields one candidate or none,
  // so that Where can be called on it.
  s += "    $completions = @(switch ($path) {\n";
  for (const CompletionCommand& c : commands) {
    s += "        " + single_quoted(c.path) + " {\n";
    for (const auto& [name, about] : c.subcommands) s += result(name, "ParameterValue", about);
    for (const CompletionOption& o : c.options) {
      s += result("--" + o.long_name, "ParameterName", o.help);
      if (o.short_name) s += result(std::string("-") + o.short_name, "ParameterName", o.help);
    }
    for (const CompletionPositional& p : c.positionals) {
      for (const Word& w : p.words) s += result(w.word, "ParameterValue", w.help);
    }
    // Ends the switch once the branch for the path has emitted its candidates, so later paths are
    // not compared.
    s += "            break\n";
    s += "        }\n";
  }
  s += "    })\n";
  // The branches emit all candidates of a path; the typed prefix is applied only here. An empty
  // word gives the pattern "*", which keeps them all.
  s += "    $completions.Where{ $_.CompletionText -like \"$wordToComplete*\" } |\n";
  s += "        Sort-Object -Property ListItemText\n";
  s += "}\n";
  return s;
}

}  // namespace quarnel::cli
