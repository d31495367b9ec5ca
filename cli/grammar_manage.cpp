// The management commands: `crawls`, `profiles`, `accepted`, `plugins` and
// `chromium`.
#include "cli/args.h"
#include "cli/grammar_commands.h"

namespace quarnel::cli::grammar {

// Mixes one crawl and several: `rename` takes a single crawl followed by its new name, while
// `delete` takes a list. The new name must stay the second positional, or `crawls rename OLD NEW`
// would swap its meaning.
CommandSpec crawls_command() {
  using C = CrawlsCommand;
  std::vector<CommandSpec> subs;
  subs.push_back(leaf<C::List>("list", "List stored crawls, newest first",
                               {Fields<C::List>::option<&C::List::limit>("limit")}));
  std::vector<ArgSpec> del;
  // is_required() makes an empty list a usage error, so a bare `crawls delete` stops in the parser
  // before the command runs.
  del.push_back(Fields<C::Delete>::positional<&C::Delete::crawls>("crawls", "CRAWLS")
                    .is_required()
                    .help("Crawl files or ids"));
  // The grammar just records the flag; asking for confirmation is left to the command. The short
  // form `-y` has to be declared explicitly.
  del.push_back(Fields<C::Delete>::option<&C::Delete::yes>("yes").short_flag('y'));
  subs.push_back(leaf<C::Delete>("delete", "Delete crawls (asks for confirmation unless --yes)",
                                 std::move(del)));
  std::vector<ArgSpec> rename;
  rename.push_back(Fields<C::Rename>::positional<&C::Rename::crawl>("crawl", "CRAWL"));
  rename.push_back(Fields<C::Rename>::positional<&C::Rename::new_name>("new_name", "NEW_NAME"));
  subs.push_back(leaf<C::Rename>("rename", "Rename a crawl (its file stem)", std::move(rename)));
  return group<CrawlsCommand>("crawls", "Manage the stored crawls", std::move(subs));
}

CommandSpec profiles_command() {
  using P = ProfilesCommand;
  std::vector<CommandSpec> subs;
  subs.push_back(leaf<P::List>("list", "", {}));
  subs.push_back(leaf<P::Show>("show", "Print a profile as JSON",
                               {Fields<P::Show>::positional<&P::Show::name>("name", "NAME")}));
  using FS = Fields<P::Save>;
  std::vector<ArgSpec> save;
  save.push_back(FS::positional<&P::Save::name>("name", "NAME"));
  // The configuration to save comes either from a JSON file or from an existing crawl. Giving both
  // would leave open which one wins, so the pair is refused, and declaring the conflict on one of
  // the two is the pattern `crawl` uses as well.
  save.push_back(FS::option<&P::Save::config>("config").value("FILE.json").conflicts_with("from_crawl"));
  save.push_back(FS::option<&P::Save::from_crawl>("from_crawl").value("CRAWL").help(
      "Take the configuration of this crawl (file or id)"));
  subs.push_back(leaf<P::Save>(
      "save", "Save a CrawlConfig JSON file (or the configuration of a crawl) as a profile",
      std::move(save)));
  subs.push_back(leaf<P::Delete>("delete", "",
                                 {Fields<P::Delete>::positional<&P::Delete::name>("name", "NAME")}));
  return group<ProfilesCommand>("profiles", "Manage crawl configuration profiles", std::move(subs));
}

// An acceptance is identified by crawl, rule and an optional URL, so `remove` has to repeat what
// `add` was given. After `accepted add latest page_titles.missing --url U`, a `remove` without
// --url addresses the acceptance for the whole crawl and not the one for U.
CommandSpec accepted_command() {
  using A = AcceptedCommand;
  std::vector<CommandSpec> subs;
  subs.push_back(leaf<A::List>(
      "list", "List the accepted findings of a crawl",
      {Fields<A::List>::positional<&A::List::crawl>("crawl", "CRAWL").help(kCrawlHelpShort)}));
  using FA = Fields<A::Add>;
  std::vector<ArgSpec> add;
  add.push_back(FA::positional<&A::Add::crawl>("crawl", "CRAWL").help(kCrawlHelpShort));
  add.push_back(FA::positional<&A::Add::rule>("rule", "RULE").help(
      "Finding id, e.g. `page_titles.missing` (see `issues`)"));
  // No default here: a missing URL means the whole crawl, and an empty default text would blur
  // that with a URL that was given.
  add.push_back(FA::option<&A::Add::url>("url").help("Accept it only for this URL of the crawl"));
  // Here the empty default does no harm, since no note and an empty note mean the same.
  add.push_back(FA::option<&A::Add::note>("note").default_value("").help("Why it is a deliberate choice"));
  subs.push_back(leaf<A::Add>(
      "add",
      "Accept a finding for the whole crawl, or for one URL with --url. It leaves the counts, the "
      "health score and the exports",
      std::move(add)));
  using FR = Fields<A::Remove>;
  std::vector<ArgSpec> remove;
  remove.push_back(FR::positional<&A::Remove::crawl>("crawl", "CRAWL").help(kCrawlHelpShort));
  remove.push_back(FR::positional<&A::Remove::rule>("rule", "RULE"));
  // Follows the same rule as in `add`: leaving it out selects the acceptance of the whole crawl.
  remove.push_back(FR::option<&A::Remove::url>("url").help(
      "The acceptance given for this URL (omit for the whole-crawl one)"));
  subs.push_back(leaf<A::Remove>("remove", "Take an acceptance back: the finding counts again",
                                 std::move(remove)));
  return group<AcceptedCommand>(
      "accepted", "Accept findings as deliberate choices, or take an acceptance back",
      std::move(subs));
}

// `enable` and `disable` take the same single id, so the record type given to leaf() is what
// carries the choice between them. Mixing up P::Enable and P::Disable in one of these calls would
// still compile if the member pointers were changed along with it.
CommandSpec plugins_command() {
  using P = PluginsCommand;
  std::vector<CommandSpec> subs;
  subs.push_back(leaf<P::List>("list", "", {}));
  subs.push_back(leaf<P::Enable>("enable", "",
                                 {Fields<P::Enable>::positional<&P::Enable::id>("id", "ID")}));
  subs.push_back(leaf<P::Disable>("disable", "",
                                  {Fields<P::Disable>::positional<&P::Disable::id>("id", "ID")}));
  return group<PluginsCommand>("plugins", "Manage plugins", std::move(subs));
}

// Neither subcommand takes arguments. `install` fetches the one pinned build, so there is no
// version to choose on the command line.
CommandSpec chromium_command() {
  using C = ChromiumCommand;
  std::vector<CommandSpec> subs;
  subs.push_back(leaf<C::Status>("status", "", {}));
  subs.push_back(
      leaf<C::Install>("install", "Download the pinned Chromium (about 150 MB) with progress", {}));
  return group<ChromiumCommand>("chromium", "Managed Chromium (JavaScript rendering)",
                                std::move(subs));
}

}  // namespace quarnel::cli::grammar
