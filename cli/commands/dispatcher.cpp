/*
 * Hands a parsed command to the function that carries it out and returns that function's answer.
 * The command is a variant holding one alternative at a time, so the order of the tests does not
 * affect the outcome. The order of the alternatives does matter, because a command's word is found
 * by its index. A command that no test recognises ends in an error that names it.
 */
#include "cli/commands/dispatcher.h"

#include <type_traits>

#include "cli/commands/accepted_command.h"
#include "cli/commands/cards_command.h"
#include "cli/commands/chromium_doctor_commands.h"
#include "cli/commands/completions_command.h"
#include "cli/commands/crawl_command.h"
#include "cli/commands/crawls_command.h"
#include "cli/commands/export_commands.h"
#include "cli/commands/import_commands.h"
#include "cli/commands/mcp_command.h"
#include "cli/commands/mirror_command.h"
#include "cli/commands/plugins_command.h"
#include "cli/commands/profiles_command.h"
#include "cli/commands/query_commands.h"
#include "cli/commands/schedule_command.h"
#include "cli/commands/serve_command.h"
#include "cli/grammar.h"

namespace quarnel::cli {

// The variant's index picks the subcommand at the same position: index 3 gives the name of the
// fourth. The alternatives and the command tree must therefore keep the same order, and an entry
// added to one needs its counterpart at the same place in the other.
std::string_view command_word(const Commands& command) {
  return command_tree().subcommands[command.value.index()].name;
}

// For the word "mirror" the message starts with "the `mirror` command is not available yet".
CliError not_available(std::string_view command) {
  return CliError::plain("the `" + std::string(command) +
                         "` command is not available yet in this build of quarnel-cli");
}

// The args pointers below point into the command and are used while handlers are suspended, so the
// command and the context must outlive the returned awaitable.
boost::asio::awaitable<Answer> dispatch_command(const Commands& command, const CliContext& context) {
  // Looked up for every command although only the last line uses it, so each alternative needs its
  // entry in the command tree, even one with a handler.
  const std::string_view word = command_word(command);
  // get_if gives null unless this alternative is held. It selects by type, so each command needs
  // an argument type of its own: a type occurring twice in the variant would not compile.
  if (auto* args = std::get_if<Commands::Completions>(&command.value)) {
    co_return cmd_completions(args->shell);
  }
  if (auto* args = std::get_if<CrawlArgs>(&command.value)) co_return co_await cmd_crawl(*args, context);
  if (auto* args = std::get_if<ImportDataArgs>(&command.value)) co_return co_await cmd_import_data(*args, context);
  if (auto* args = std::get_if<LogsCommand>(&command.value)) co_return co_await cmd_logs(*args, context);
  // A plain function, like those for completions and serp: it runs to its end without suspending,
  // so there is nothing to await.
  if (auto* args = std::get_if<FiltersArgs>(&command.value)) co_return cmd_filters(*args, context);
  if (auto* args = std::get_if<IssuesArgs>(&command.value)) co_return co_await cmd_issues(*args, context);
  if (auto* args = std::get_if<UrlsArgs>(&command.value)) co_return co_await cmd_urls(*args, context);
  if (auto* args = std::get_if<CompareArgs>(&command.value)) co_return co_await cmd_compare(*args, context);
  if (auto* args = std::get_if<NgramsArgs>(&command.value)) co_return co_await cmd_ngrams(*args, context);
  if (auto* args = std::get_if<GradeArgs>(&command.value)) co_return co_await cmd_grade(*args, context);
  if (auto* args = std::get_if<SerpArgs>(&command.value)) co_return cmd_serp(*args, context);
  // A command with subcommands is a single alternative here; cmd_manage itself tells list, rename
  // and delete apart.
  if (auto* args = std::get_if<CrawlsCommand>(&command.value)) co_return co_await cmd_manage(*args, context);
  if (auto* args = std::get_if<ExportArgs>(&command.value)) co_return co_await cmd_export(*args, context);
  if (auto* args = std::get_if<BulkExportArgs>(&command.value)) co_return co_await cmd_bulk_export(*args, context);
  if (auto* args = std::get_if<ReportArgs>(&command.value)) co_return co_await cmd_report(*args, context);
  if (auto* args = std::get_if<SitemapArgs>(&command.value)) co_return co_await cmd_sitemap(*args, context);
  if (auto* args = std::get_if<AcceptedCommand>(&command.value)) co_return co_await cmd_accepted(*args, context);
  if (auto* args = std::get_if<MirrorArgs>(&command.value)) co_return co_await cmd_mirror(*args, context);
  if (auto* args = std::get_if<CardsCommand>(&command.value)) co_return co_await cmd_cards(*args, context);
  if (auto* args = std::get_if<ProfilesCommand>(&command.value)) {
    co_return co_await cmd_profiles(*args, context);
  }
  if (auto* args = std::get_if<PluginsCommand>(&command.value)) co_return co_await cmd_plugins(*args, context);
  if (auto* args = std::get_if<ChromiumCommand>(&command.value)) co_return co_await cmd_chromium(*args, context);
  // Only the context is passed on for this command and the next, so testing which alternative is
  // held is enough and no pointer is needed.
  if (std::holds_alternative<Commands::Doctor>(command.value)) co_return co_await cmd_doctor(context);
  if (std::holds_alternative<Commands::Mcp>(command.value)) co_return co_await cmd_mcp(context);
  if (auto* args = std::get_if<ScheduleCommand>(&command.value)) co_return co_await cmd_schedule_group(*args, context);
  if (auto* args = std::get_if<ServeArgs>(&command.value)) co_return co_await cmd_serve(*args, context);
  if (auto* args = std::get_if<Commands::RunSchedule>(&command.value)) {
    co_return co_await cmd_run_schedule(args->id, context);
  }
  // An alternative added to the variant without a test above still compiles and ends here at run
  // time, as a failure and not as exit status 0.
  co_return core::fail(not_available(word));
}

}  // namespace quarnel::cli
