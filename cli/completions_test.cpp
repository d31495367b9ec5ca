// The completion scripts are loaded into the real shells where installed:
// syntax-checked, registered, and asked for candidates at a few positions.
#include "cli/completions.h"

#include <gtest/gtest.h>

#include "cli/grammar.h"
#include "testing/oracle.h"
#include "testing/temp_dir.h"

namespace quarnel::cli {
namespace {

using quarnel::testing::oracle_output;
using quarnel::testing::TempDir;

// Uses the program's real command tree, so the expected candidates below depend on the grammar and
// change with it.
std::string script(Shell shell) { return completion_script(shell, command_tree(), kProgramName); }

TEST(Completions, EveryShellNamesTheProgram) {
  for (Shell shell : {Shell::bash, Shell::elvish, Shell::fish, Shell::powershell, Shell::zsh}) {
    const std::string text = script(shell);
    // A script holding only its fixed header and no command data would be far shorter than this
    // rough lower bound.
    EXPECT_GT(text.size(), 1000u) << word_of(shell);
    EXPECT_NE(text.find("quarnel-cli"), std::string::npos) << word_of(shell);
    // Every command path's words reach the script.
    EXPECT_NE(text.find("os-task"), std::string::npos) << word_of(shell);
    // This is a value of --robots, not a command, so finding it shows that option word lists are
    // written out too.
    EXPECT_NE(text.find("ignore-report"), std::string::npos) << word_of(shell);
  }
  EXPECT_NE(script(Shell::powershell).find("Register-ArgumentCompleter -Native -CommandName 'quarnel-cli'"),
            std::string::npos);
}

TEST(Completions, BashLoadsAndCompletes) {
  QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available("bash"), "bash", quarnel::testing::apt_install("bash"));
  TempDir dir;
  const auto file = dir.write("quarnel-cli.bash", script(Shell::bash));
  // -n parses the script without running it; a well-formed script leaves the output empty.
  EXPECT_EQ(oracle_output({"bash", "-n", file.string()}), "");
  // ask plays the part of readline: it fills COMP_WORDS, points COMP_CWORD at the last word and
  // calls the function directly. An empty last argument stands for a cursor after a blank. In the
  // second call the first crawl is the value of --data-dir, the second selects the command, and
  // --robots then brings up its word list.
  const std::string out = oracle_output(
      {"bash", "-c",
       "source " + file.string() + "\n"
       "complete -p quarnel-cli\n"
       "ask() { COMP_WORDS=(\"$@\"); COMP_CWORD=$(( $# - 1 )); _quarnel_cli; echo \"${COMPREPLY[*]}\"; }\n"
       "ask quarnel-cli cr\n"
       "ask quarnel-cli --data-dir crawl crawl --robots ''\n"
       "ask quarnel-cli -q cards scenarios ''\n"
       "ask quarnel-cli completions ''\n"
       "ask quarnel-cli serve --no\n"});
  // The first line is bash's own rendering of the registration, with the options in its order and
  // not in that of the script.
  EXPECT_EQ(out,
            "complete -o bashdefault -o default -F _quarnel_cli quarnel-cli\n"
            "crawl crawls\n"
            "respect ignore ignore-report\n"
            "list import export help\n"
            "bash elvish fish powershell zsh\n"
            "--no-scheduler\n");
}

TEST(Completions, ZshParsesAndRegisters) {
  QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available("zsh"), "zsh", quarnel::testing::apt_install("zsh"));
  TempDir dir;
  const auto file = dir.write("_quarnel-cli", script(Shell::zsh));
  EXPECT_EQ(oracle_output({"zsh", "-n", file.string()}), "");
  // compinit has to run first because it defines compdef, which the sourced script calls. -f skips
  // the startup files and -D avoids writing a dump file. The 1 shows that the function of a
  // command three levels down is defined; no candidates are requested here.
  EXPECT_EQ(oracle_output({"zsh", "-f", "-c",
                       "autoload -Uz compinit; compinit -u -D; source " + file.string() +
                           "; print $_comps[quarnel-cli] ${+functions[_quarnel-cli__cards__runs__show]}"}),
            "_quarnel-cli 1\n");
}

TEST(Completions, FishParsesAndCompletes) {
  QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available("fish"), "fish", quarnel::testing::apt_install("fish"));
  TempDir dir;
  const auto file = dir.write("quarnel-cli.fish", script(Shell::fish));
  EXPECT_EQ(oracle_output({"fish", "--no-execute", file.string()}), "");
  // `complete -C` prints the candidates for a given command line. The last line puts -q and
  // --data-dir x before the subcommands, so the path is found only if x is skipped as a value.
  const std::string out = oracle_output(
      {"fish", "--no-config", "-c",
       "source " + file.string() + "; complete -C'quarnel-cli cr'; complete -C'quarnel-cli crawl --robots '; "
       "complete -C'quarnel-cli -q --data-dir x logs import --for'"});
  // A tab separates candidate and description. The robots values carry no description, as they
  // come from one -a list, and fish prints them sorted, not in the order of the grammar.
  EXPECT_EQ(out,
            "crawl\tCrawl a site (or a URL list) headless, analyse it and export the results\n"
            "crawls\tManage the stored crawls\n"
            "ignore\nignore-report\nrespect\n"
            "--format\tLog format (default: recognised from the files)\n");
}

TEST(Completions, ElvishCompilesAndCompletes) {
  QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available("elvish"), "elvish", quarnel::testing::apt_install("elvish"));
  TempDir dir;
  // A stand-in for the editor module, which only interactive shells have.
  dir.write("elvish/lib/edit.elv",
            "var completion: = (ns [&arg-completer=[&]])\n"
            "fn complex-candidate {|text &display=''| put $text }\n"
            "fn complete-filename {|prefix| put 'files:'$prefix }\n");
  // `use edit` must precede the script, which assigns into that module's map. The test then
  // fetches the registered function and calls it with plain words. For --list, which has no word
  // list, the answer comes from complete-filename, hence files:x. In the last call the first cards
  // is the value of --data-dir.
  const auto file = dir.write(
      "test.elv", "use edit\n" + script(Shell::elvish) +
                      "var complete = $edit:completion:arg-completer[quarnel-cli]\n"
                      "echo ($complete quarnel-cli cr)\n"
                      "echo ($complete quarnel-cli crawl --robots '')\n"
                      "echo ($complete quarnel-cli crawl --list x)\n"
                      "echo ($complete quarnel-cli --data-dir cards cards runs s)\n");
  // elvish looks for modules under elvish/lib in these directories, so both point at the temporary
  // directory where edit.elv was written. They are passed through env and so affect only the child
  // process.
  const std::string home = "XDG_CONFIG_HOME=" + dir.path().string();
  const std::string data = "XDG_DATA_HOME=" + dir.path().string();
  // Compiles without running, so a syntax error or an unknown variable shows up apart from wrong
  // candidates.
  EXPECT_EQ(oracle_output({"env", home, data, "elvish", "-norc", "-compileonly", file.string()}), "");
  EXPECT_EQ(oracle_output({"env", home, data, "elvish", "-norc", file.string()}),
            "crawl crawls\n"
            "respect ignore ignore-report\n"
            "files:x\n"
            "show\n");
}

}  // namespace
}  // namespace quarnel::cli
