/*
 * Builds the command tree on first use and serves both parsing and help from that one object.
 * parse_command_line runs the words through the tree and unpacks the Cli that comes out;
 * command_help_texts walks the tree and renders a page per command. The builders declared in
 * cli/grammar_commands.h supply most of the subcommands, and build_tree adds the rest, the global
 * options and the step that puts the chosen command into the Cli record. Tree and help texts are
 * function-local statics, so callers share them by const reference.
 */
#include "cli/grammar.h"

#include <mutex>

#include "cli/grammar_commands.h"
#include "cli/help.h"
#include "core/config/crawl_config.h"

namespace quarnel::cli {

// Shifts just ASCII a to z by arithmetic, so the result does not depend on the locale. Digits and
// underscores stay as they are: "data_dir" becomes "DATA_DIR".
std::string detail::upper_value_name(std::string_view id) {
  std::string name(id);
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

namespace {

constexpr std::string_view kAbout =
    "Quarnel: SEO crawler, exporter, website mirror, scheduler and MCP server without a GUI";
constexpr std::string_view kLongAbout =
    "Quarnel command line.\n"
    "\n"
    "Progress goes to stderr, results to stdout (use --json for machine-readable output).\n"
    "\n"
    "Exit codes: 0 ok, 1 failure, 2 usage error, 3 crawl finished with more errors than "
    "--fail-on-errors, 4 crawl reached no page (its start URL failed or robots.txt refused it), "
    "8 mirror finished with failed downloads, 130 interrupted by Ctrl-C / SIGTERM.";

CommandSpec completions_command() {
  using F = Fields<Commands::Completions>;
  return leaf<Commands::Completions>(
      "completions", "Print a shell completion script",
      {F::positional<&Commands::Completions::shell>("shell", "SHELL")});
}

std::vector<ArgSpec> global_options() {
  using F = Fields<Cli>;
  std::vector<ArgSpec> args;
  args.push_back(F::option<&Cli::data_dir>("data_dir").value("DIR").help(
      "Data directory (crawls, profiles, plugins, settings). Default: $QUARNEL_DATA_DIR or the "
      "app's data directory"));
  args.push_back(F::option<&Cli::json>("json").help("Machine-readable JSON on stdout"));
  args.push_back(F::option<&Cli::verbose>("verbose").short_flag('v').help(
      "More log output on stderr (-v info, -vv debug, -vvv trace). SPDLOG_LEVEL overrides"));
  args.push_back(F::option<&Cli::quiet>("quiet").short_flag('q').help(
      "No progress output and only errors in the log"));
  // Marked in one pass at the end, so an option added above becomes global without further work.
  for (ArgSpec& a : args) a.global = true;
  return args;
}

CommandSpec build_tree() {
  using namespace grammar;
  std::vector<CommandSpec> commands;
  commands.push_back(crawl_command());
  commands.push_back(export_command());
  commands.push_back(import_data_command());
  commands.push_back(cards_command());
  commands.push_back(logs_command());
  commands.push_back(bulk_export_command());
  commands.push_back(report_command());
  commands.push_back(sitemap_command());
  commands.push_back(issues_command());
  commands.push_back(urls_command());
  commands.push_back(compare_command());
  commands.push_back(ngrams_command());
  commands.push_back(grade_command());
  commands.push_back(crawls_command());
  commands.push_back(profiles_command());
  commands.push_back(accepted_command());
  commands.push_back(filters_command());
  commands.push_back(plugins_command());
  commands.push_back(chromium_command());
  commands.push_back(serp_command());
  commands.push_back(mirror_command());
  commands.push_back(serve_command());
  commands.push_back(leaf<Commands::Mcp>(
      "mcp", "MCP server over stdin/stdout (for `claude mcp add`); nothing but protocol on stdout",
      {}));
  commands.push_back(schedule_command());
  commands.push_back(run_schedule_command());
  commands.push_back(completions_command());
  commands.push_back(
      leaf<Commands::Doctor>("doctor", "Check the installation: data directory, versions, Chromium", {}));

  // The root is the command list with the global options; its value is the
  // whole `Cli` record.
  CommandSpec root = group<Commands>(kProgramName, kAbout, std::move(commands));
  root.long_about = kLongAbout;
  root.args = global_options();
  // The build function that group() made is copied into the lambda before root.build is
  // overwritten. Reading root.build inside the lambda instead would make it call itself.
  root.build = [wrap = root.build](const CommandSpec& self,
                                   std::span<const std::vector<ParsedValue>> own,
                                   std::size_t index, std::any child) {
    Cli cli;
    // Pairs by index: own[i] holds what was parsed for self.args[i]. Both must keep the same
    // order, and own must be at least as long as self.args.
    for (std::size_t i = 0; i < self.args.size(); ++i) self.args[i].store(&cli, own[i]);
    // The wrapped function has to return a Commands; another type in the std::any makes any_cast
    // throw std::bad_any_cast.
    cli.command = std::any_cast<Commands>(wrap(self, own, index, std::move(child)));
    return std::any(std::move(cli));
  };
  return root;
}

// Appends the command before descending, which gives the depth-first order. The path grows by one
// name per level: "quarnel-cli", then "quarnel-cli cards", then "quarnel-cli cards list".
void collect_help(const CommandSpec& command, const std::string& path,
                  std::vector<CommandHelp>& out) {
  HelpContext context;
  context.path = path;
  // Compares addresses, so it holds for the root object inside command_tree() and not for a copy
  // of it. This must not run from build_tree, because it would re-enter the initialisation of the
  // static tree.
  context.version = &command == &command_tree();
  context.help_subcommand = false;
  out.push_back({path, render_help(command, context, true)});
  for (const CommandSpec& sub : command.subcommands) {
    if (sub.name != "help") collect_help(sub, path + " " + std::string(sub.name), out);
  }
}

}  // namespace

const CommandSpec& command_tree() {
  static const CommandSpec tree = build_tree();
  return tree;
}

std::variant<Cli, ParseExit> parse_command_line(std::span<const std::string> words) {
  const Program program{command_tree(), core::program_version()};
  auto parsed = parse_words(program, words);
  // A ParseExit ends the parse without a record. Otherwise the std::any holds the Cli made by the
  // root's build function, and casting from an rvalue moves it out instead of copying it.
  if (auto* exit = std::get_if<ParseExit>(&parsed)) return std::move(*exit);
  return std::any_cast<Cli>(std::move(std::get<std::any>(parsed)));
}

const std::vector<CommandHelp>& command_help_texts() {
  static const std::vector<CommandHelp> texts = [] {
    std::vector<CommandHelp> out;
    collect_help(command_tree(), std::string(kProgramName), out);
    return out;
  }();
  return texts;
}

}  // namespace quarnel::cli
