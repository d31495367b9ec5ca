/*
 * Lists, renames or deletes stored crawls. The stored list is read once at the start, and the
 * texts the user typed are matched against that one list before anything is changed. Failures
 * travel up as a CliError inside the Answer, while success is exit status 0. With JSON asked for,
 * the same results are printed as a record instead of a table or lines.
 */
#include "cli/commands/crawls_command.h"

#include "cli/commands/console_output.h"
#include "cli/commands/crawl_arg.h"
#include "cli/commands/crawl_summary.h"
#include "cli/commands/json_forms.h"
#include "cli/commands/match_crawl.h"
#include "cli/commands/open_service.h"
#include "export/start_problem.h"

namespace quarnel::cli {
namespace {

using Crawls = std::vector<service::CrawlSummary>;

// For a stored crawl, display is its name; for a file it is the text as typed. The path is what
// the service gets, so it need not match the text again.
struct Target {
  std::string display;
  std::filesystem::path path;
};

// A file named by the text is taken as it is; any other text chooses a
// stored crawl. The crawl is never opened.
core::Result<Target, CliError> choose(const Crawls& crawls, const std::string& text) {
  // The file test comes first: a text that names a file and also matches a stored crawl means the
  // file.
  if (names_regular_file(text)) return Target{text, text};
  auto chosen = match_crawl<service::CrawlSummary>(crawls, text);
  if (!chosen) return core::fail(std::move(chosen).error());
  return Target{(*chosen)->name, (*chosen)->path};
}

// Turns the outcome of printing into the command's answer: an error is handed on, success becomes
// 0.
Answer done_or(Done done) {
  if (!done) return core::fail(std::move(done).error());
  return 0;
}

Answer list(const service::Service& service, Crawls crawls, const CrawlsCommand::List& args,
            const CliContext& context) {
  // Cuts the list before either form is printed, so table and JSON show the same crawls. A limit
  // of 0 is a set limit and empties the list. The size test matters: resizing to a limit above the
  // size would append blank entries.
  if (args.limit && crawls.size() > *args.limit) crawls.resize(*args.limit);
  if (context.json) return done_or(print_json(crawls));
  Table table({"Crawl", "State", "Pages", "Size", "Created", "Start URL"});
  table.right_align(2);
  table.right_align(3);
  for (const service::CrawlSummary& c : crawls) {
    // Told as every program tells it; a crawl that failed says why.
    std::string state(service::crawl_outcome_name(c.told.outcome));
    // One explanation at most is added: a start problem wins over a reason, and without either the
    // state stands alone.
    if (c.told.start_problem) {
      state += ": " + exporting::start_problem_text(*c.told.start_problem);
    } else if (c.told.reason) {
      state += ": " + *c.told.reason;
    }
    table.add_row({c.name, std::move(state), std::to_string(c.told.pages), format_bytes(c.size_bytes),
                   table_time(c.created), c.start_url});
  }
  if (auto done = layout_table_columns(table, 70); !done) return core::fail(std::move(done).error());
  // The hint goes to standard error, so standard output holds just the table's header. JSON output
  // has returned earlier and prints no hint.
  if (crawls.empty()) {
    const std::string line = "no crawls yet in " + service.data_dir().string() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  return 0;
}

}  // namespace

// Both references are used after suspensions, so the caller must keep the command and the context
// alive until the awaitable has finished.
boost::asio::awaitable<Answer> cmd_manage(const CrawlsCommand& command, const CliContext& context) {
  auto service = open_service(context);
  if (!service) co_return core::fail(std::move(service).error());
  auto crawls = co_await service->list_crawls();
  if (!crawls) co_return core::fail(from_service_error(crawls.error()));

  if (const auto* args = std::get_if<CrawlsCommand::List>(&command.value)) {
    co_return list(*service, std::move(*crawls), *args, context);
  }
  if (const auto* args = std::get_if<CrawlsCommand::Rename>(&command.value)) {
    auto target = choose(*crawls, args->crawl);
    if (!target) co_return core::fail(std::move(target).error());
    service::CrawlTarget which = service::CrawlPath{target->path};
    std::string new_name = args->new_name;
    auto renamed = co_await service->rename_crawl(std::move(which), std::move(new_name));
    if (!renamed) co_return core::fail(from_service_error(renamed.error()));
    co_return done_or(context.json ? print_json(*renamed) : print_line(renamed->path.string()));
  }
  // List and rename have returned by now. A further kind of command needs its own branch above,
  // since std::get throws when the variant holds something else.
  const auto& args = std::get<CrawlsCommand::Delete>(command.value);
  std::vector<Target> targets;
  // Resolves every text before the first deletion, so one that matches nothing ends the command
  // with all crawls still in place.
  for (const std::string& text : args.crawls) {
    auto target = choose(*crawls, text);
    if (!target) co_return core::fail(std::move(target).error());
    targets.push_back(std::move(*target));
  }
  if (!args.yes) {
    std::string names;
    for (const Target& t : targets) names += (names.empty() ? "" : ", ") + t.display;
    if (!confirm_prompt("Permanently delete " + std::to_string(targets.size()) + " crawl(s): " + names + "?")) {
      co_return core::fail(CliError::plain("not confirmed: nothing deleted (pass --yes to skip the question)"));
    }
  }
  std::vector<std::string> deleted;
  // Deletes one after the other and stops at the first failure: the crawls before it are gone by
  // then, the later ones untouched.
  for (const Target& t : targets) {
    service::CrawlTarget which = service::CrawlPath{t.path};
    auto gone = co_await service->delete_crawl(std::move(which));
    if (!gone) co_return core::fail(from_service_error(gone.error()));
    deleted.push_back(t.display);
  }
  if (context.json) co_return done_or(print_json(deleted));
  for (const std::string& name : deleted) {
    if (auto done = print_line("deleted " + name); !done) co_return core::fail(std::move(done).error());
  }
  co_return 0;
}

}  // namespace quarnel::cli
