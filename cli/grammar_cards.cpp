// `cards` with its subcommands: the AI pages and the recommendation tests.
#include "cli/args.h"
#include "cli/grammar_commands.h"

namespace quarnel::cli::grammar {
namespace {

// Nests one level deeper than the other `cards` subcommands: `cards scenarios import CRAWL FILE`.
// The place of a positional comes from its position in the vector, so CRAWL has to be pushed
// before FILE.
CommandSpec scenarios_command() {
  using S = ScenariosCommand;
  std::vector<CommandSpec> subs;
  subs.push_back(leaf<S::List>("list", "Print the scenarios of a crawl",
                               {Fields<S::List>::positional<&S::List::crawl>("crawl", "CRAWL")}));
  std::vector<ArgSpec> import;
  import.push_back(Fields<S::Import>::positional<&S::Import::crawl>("crawl", "CRAWL"));
  import.push_back(Fields<S::Import>::positional<&S::Import::file>("file", "FILE"));
  subs.push_back(leaf<S::Import>(
      "import", "Import scenarios from a CSV (name, need, expected, must_not, scope)",
      std::move(import)));
  // `export` is a C++ keyword, hence the longer name of this vector.
  std::vector<ArgSpec> export_args;
  export_args.push_back(Fields<S::Export>::positional<&S::Export::crawl>("crawl", "CRAWL"));
  export_args.push_back(Fields<S::Export>::positional<&S::Export::file>("file", "FILE"));
  subs.push_back(leaf<S::Export>("export", "Write the scenarios to a CSV", std::move(export_args)));
  return group<ScenariosCommand>(
      "scenarios", "Import, export or list the recommendation-test scenarios", std::move(subs));
}

// The two subcommands work as a pair: `show` needs an ID on top of the crawl, and `list` is where
// the user finds it. Both take the crawl first, so a user can reuse the beginning of the line.
CommandSpec runs_command() {
  using R = RunsCommand;
  std::vector<CommandSpec> subs;
  subs.push_back(leaf<R::List>("list", "List the test runs of a crawl",
                               {Fields<R::List>::positional<&R::List::crawl>("crawl", "CRAWL")}));
  std::vector<ArgSpec> show;
  show.push_back(Fields<R::Show>::positional<&R::Show::crawl>("crawl", "CRAWL"));
  show.push_back(Fields<R::Show>::positional<&R::Show::id>("id", "ID"));
  subs.push_back(leaf<R::Show>("show", "Show one run (its id comes from `runs list`)", std::move(show)));
  return group<RunsCommand>("runs", "List or show the recommendation-test runs", std::move(subs));
}

}  // namespace

// Each subcommand fills its own vector and moves it into leaf(), so a vector must not be reused
// after that call. The type given to leaf() is the record its arguments are stored in, and the
// member pointers have to belong to that same type.
CommandSpec cards_command() {
  using C = CardsCommand;
  std::vector<CommandSpec> subs;
  subs.push_back(leaf<C::Build>(
      "build", "Build (or rebuild) the cards of a crawl",
      {Fields<C::Build>::positional<&C::Build::crawl>("crawl", "CRAWL").help(kCrawlHelpShort)}));

  using FL = Fields<C::List>;
  std::vector<ArgSpec> list;
  list.push_back(FL::positional<&C::List::crawl>("crawl", "CRAWL").help(kCrawlHelpShort));
  // Defaults are written as text, the way a user would type them, also for numbers such as "0" and
  // "100" below. The accepted values in the help are listed by hand, so a change to the values has
  // to be repeated here.
  list.push_back(FL::option<&C::List::filter>("filter").default_value("all").help(
      "all, products, missing, not_found, feed_ready, proposals, bot_hits"));
  list.push_back(FL::option<&C::List::sort>("sort").default_value("url").help(
      "kind, url, title, missing_openai, missing_merchant, not_found, rank, priority, bot_hits, "
      "built"));
  list.push_back(FL::option<&C::List::desc>("desc").help("Descending order"));
  list.push_back(FL::option<&C::List::offset>("offset").default_value("0"));
  // Works together with --offset: with the defaults the first 100 cards are listed, and `--offset
  // 100` goes on with the next page.
  list.push_back(FL::option<&C::List::limit>("limit").default_value("100").help("Page size (default 100)"));
  subs.push_back(leaf<C::List>("list", "List the cards of a crawl", std::move(list)));

  using FE = Fields<CardsExportArgs>;
  using E = CardsExportArgs;
  std::vector<ArgSpec> exp;
  exp.push_back(FE::positional<&E::crawl>("crawl", "CRAWL").help(kCrawlHelpShort));
  // Has no default_value() because the folder depends on the host and the crawl, which are not
  // known while the tree is built. The help describes the rule instead.
  exp.push_back(FE::option<&E::out>("out").value("DIR").help(
      "Output folder (default: Downloads/Quarnel/<host>-<crawl>)"));
  // Unlike the lists of `crawl`, this one has no split_at_commas(), so the comma-separated text is
  // passed on as one value. The default and the help name the same five formats and have to be
  // changed together.
  exp.push_back(FE::option<&E::formats>("formats")
                    .value("LIST")
                    .default_value("md,llms,openai-feed,merchant-feed,jsonld")
                    .help("Comma-separated: md, llms, openai-feed, merchant-feed, jsonld"));
  // With an empty default, leaving the option out and passing an empty text give the same value.
  // The two country options below follow the same rule.
  exp.push_back(FE::option<&E::seller_name>("seller_name").default_value("").help(
      "Seller name written in the OpenAI feed"));
  exp.push_back(FE::option<&E::target_countries>("target_countries")
                    .value("CODES")
                    .default_value("")
                    .help("Target countries of the OpenAI feed, comma separated (e.g. IT,DE)"));
  exp.push_back(FE::option<&E::store_country>("store_country").default_value("").help(
      "Store country of the OpenAI feed (e.g. IT)"));
  exp.push_back(FE::option<&E::include_unverified_price>("include_unverified_price")
                    .help("Export also cards whose price is not found on the page"));
  exp.push_back(FE::option<&E::llms_limit>("llms_limit").default_value("50").help(
      "Entries per llms.txt section before they move to \"Optional\""));
  subs.push_back(leaf<CardsExportArgs>(
      "export", "Export the Markdown copies, llms.txt, the feeds and the verification list",
      std::move(exp)));

  using FD = Fields<C::Decide>;
  // Four positionals in a row, told apart by order alone: crawl, url, key, action. Swapping two of
  // these lines would change the meaning of existing command lines.
  std::vector<ArgSpec> decide;
  decide.push_back(FD::positional<&C::Decide::crawl>("crawl", "CRAWL").help(kCrawlHelpShort));
  decide.push_back(FD::positional<&C::Decide::url>("url", "URL"));
  decide.push_back(FD::positional<&C::Decide::key>("key", "KEY"));
  decide.push_back(FD::positional<&C::Decide::action>("action", "ACTION"));
  subs.push_back(leaf<C::Decide>("decide", "Accept or reject a property the agent proposed",
                                 std::move(decide)));
  // Groups are mounted like leaves, which is how a third level such as `cards runs show` comes
  // about. They are pushed last and so come last in the help texts too.
  subs.push_back(scenarios_command());
  subs.push_back(runs_command());
  return group<CardsCommand>(
      "cards",
      "AI pages: build the verified cards, list them, export the files and manage the "
      "recommendation tests",
      std::move(subs));
}

}  // namespace quarnel::cli::grammar
