/*
 * Runs the profile subcommands: the entry coroutine opens the service, picks a branch by the
 * alternative held in the command's variant, and hands listing and showing to helpers while saving
 * and deleting stay inline. Service errors are turned into command-line errors on the way and end
 * the branch at once. A branch that gets to its end prints its answer and gives exit code 0,
 * unless the printing itself fails.
 */
#include "cli/commands/profiles_command.h"

#include "cli/commands/console_output.h"
#include "cli/commands/crawl_config_builder.h"
#include "cli/commands/open_service.h"
#include "cli/commands/json_forms.h"
#include "cli/commands/crawl_arg.h"
#include "core/config/redact.h"
#include "service/settings/profiles.h"

namespace quarnel::cli {
namespace {

// {"<key>": "<name>"}, pretty.
std::string one_member(std::string_view key, const std::string& name) {
  core::json::Object object;
  object.insert_or_assign(std::string(key), core::json::Value(name));
  return core::json::serialize(core::json::Value(std::move(object)), core::json::Form::pretty);
}

// Printing can fail too, so its result decides the answer: an error is passed on, success becomes
// exit code 0.
Answer done_or(Done done) {
  if (!done) return core::fail(std::move(done).error());
  return 0;
}

Answer list(const service::Service& service, const CliContext& context) {
  auto profiles = from_service(service.list_profiles());
  if (!profiles) return core::fail(std::move(profiles).error());
  if (context.json) return done_or(print_json(*profiles));
  Table table({"Profile", "Default", "Built-in", "Modified"});
  for (const service::ProfileInfo& p : *profiles) {
    table.add_row({p.name, p.is_default ? "yes" : "", p.builtin ? "yes" : "",
                   p.modified ? table_time(*p.modified) : ""});
  }
  // Wide cells are cut for the table: with the limit of 60, a 70-character name shows as 59
  // characters and an ellipsis.
  return done_or(layout_table_columns(table, 60));
}

Answer show(const service::Service& service, const std::string& name) {
  auto config = from_service(service.load_profile(name));
  if (!config) return core::fail(std::move(config).error());
  // Printed output is shown, piped and pasted: the profile keeps its
  // secrets, the print shows masks.
  std::string text;
  if (auto written = core::write_crawl_config(core::redact_secrets(*config), text, core::json::Form::pretty);
      !written) {
    return core::fail(CliError::plain("profile '" + name + "': " + written.error()));
  }
  return done_or(print_line(text));
}

}  // namespace

boost::asio::awaitable<Answer> cmd_profiles(const ProfilesCommand& command, const CliContext& context) {
  auto service = open_service(context);
  if (!service) co_return core::fail(std::move(service).error());
  if (std::holds_alternative<ProfilesCommand::List>(command.value)) co_return list(*service, context);
  if (const auto* args = std::get_if<ProfilesCommand::Show>(&command.value)) {
    co_return show(*service, args->name);
  }
  if (const auto* args = std::get_if<ProfilesCommand::Save>(&command.value)) {
    // Starts as the usage error, so a save with neither source falls through to the check below
    // and reports it. With both given, the file wins and the crawl is not looked up.
    ConfigResult config = core::fail(CliError::plain("pass --config FILE.json or --from-crawl CRAWL"));
    if (args->config) {
      config = load_config_file(*args->config);
    } else if (args->from_crawl) {
      auto id = co_await resolve_crawl_arg(*service, *args->from_crawl);
      if (!id) co_return core::fail(std::move(id).error());
      std::string crawl_id = *id;
      auto stored = co_await service->crawl_config(std::move(crawl_id));
      config = from_service(std::move(stored));
    }
    if (!config) co_return core::fail(std::move(config).error());
    auto saved = from_service(service->save_profile(args->name, *config));
    if (!saved) co_return core::fail(std::move(saved).error());
    co_return done_or(context.json ? print_line(one_member("saved", args->name))
                                   : print_line("saved profile '" + args->name + "'"));
  }
  // The other three alternatives have returned by now, so Delete is the one left; an alternative
  // added to the variant needs its own branch above, or std::get throws here.
  const auto& del = std::get<ProfilesCommand::Delete>(command.value);
  auto deleted = from_service(service->delete_profile(del.name));
  if (!deleted) co_return core::fail(std::move(deleted).error());
  co_return done_or(context.json ? print_line(one_member("deleted", del.name))
                                 : print_line("deleted profile '" + del.name + "'"));
}

}  // namespace quarnel::cli
