/*
 * Runs the three forms of the command: list, add and remove. Control passes through one coroutine:
 * it opens the service, turns the crawl argument into an id, and then branches on the alternative
 * held by the command's variant. Each branch awaits one service call, converts a service failure
 * with from_service_error, and prints either JSON or plain text. A failed print is returned as the
 * command's error too.
 */
#include "cli/commands/accepted_command.h"

#include "cli/commands/console_output.h"
#include "cli/commands/crawl_arg.h"
#include "cli/commands/open_service.h"
#include "core/json/json.h"
#include "service/service.h"

namespace quarnel::cli {
namespace {

// An acceptance without a URL covers the whole crawl, so an absent url gets words of its own in
// the messages.
std::string scope_text(const std::optional<std::string>& url) { return url ? *url : "the whole crawl"; }

// {"<key>": rule, "url": url or null}
std::string answer_json(std::string_view key, const std::string& rule, const std::optional<std::string>& url) {
  core::json::Object object;
  object.insert_or_assign(std::string(key), core::json::Value(rule));
  object.insert_or_assign("url", url ? core::json::Value(*url) : core::json::Value());
  return core::json::serialize(core::json::Value(std::move(object)), core::json::Form::pretty);
}

// Turns the result of a print into the command's answer: the print's error if it failed, otherwise
// 0.
Answer done_or(Done done) {
  if (!done) return core::fail(std::move(done).error());
  return 0;
}

}  // namespace

// Both parameters are references that are read after suspension points, so the caller must keep
// them alive until the coroutine has finished.
boost::asio::awaitable<Answer> cmd_accepted(const AcceptedCommand& command, const CliContext& context) {
  auto service = open_service(context);
  if (!service) co_return core::fail(std::move(service).error());
  // Each alternative of the variant must have a crawl member for this visitor to compile.
  const std::string& crawl = std::visit([](const auto& c) -> const std::string& { return c.crawl; }, command.value);
  auto id = co_await resolve_crawl_arg(*service, crawl);
  if (!id) co_return core::fail(std::move(id).error());
  std::string crawl_id = *id;

  if (std::holds_alternative<AcceptedCommand::List>(command.value)) {
    auto list = co_await service->list_accepted(std::move(crawl_id));
    if (!list) co_return core::fail(from_service_error(list.error()));
    if (context.json) co_return done_or(print_json(*list));
    Table table({"Finding id", "Scope", "URLs", "Note"});
    // Columns count from zero, so 2 is "URLs".
    table.right_align(2);
    for (const store::AcceptedFinding& a : *list) {
      table.add_row({a.rule, a.url ? *a.url : "whole crawl", std::to_string(a.shelved_urls), a.note});
    }
    co_return done_or(layout_table_columns(table, 100));
  }
  if (const auto* add = std::get_if<AcceptedCommand::Add>(&command.value)) {
    // The service call takes these strings by move, so copies are handed over and add stays intact
    // for the confirmation below.
    std::string rule = add->rule;
    std::optional<std::string> url = add->url;
    std::string note = add->note;
    auto accepted = co_await service->accept_finding(std::move(crawl_id), std::move(rule), std::move(url),
                                                     std::move(note));
    if (!accepted) co_return core::fail(from_service_error(accepted.error()));
    co_return done_or(context.json ? print_line(answer_json("accepted", add->rule, add->url))
                                   : print_line("accepted " + add->rule + " for " + scope_text(add->url)));
  }
  const auto& remove = std::get<AcceptedCommand::Remove>(command.value);
  std::string rule = remove.rule;
  std::optional<std::string> url = remove.url;
  auto removed = co_await service->unaccept_finding(std::move(crawl_id), std::move(rule), std::move(url));
  if (!removed) co_return core::fail(from_service_error(removed.error()));
  // The call can succeed and still return false. That means nothing was accepted under this rule
  // and scope, and it is reported as an error rather than as a restored finding.
  if (!*removed) {
    co_return core::fail(CliError::plain(remove.rule + " is not accepted for " + scope_text(remove.url) +
                                         ": list the acceptances with `accepted list`"));
  }
  co_return done_or(context.json ? print_line(answer_json("restored", remove.rule, remove.url))
                                 : print_line("restored " + remove.rule + " for " + scope_text(remove.url)));
}

}  // namespace quarnel::cli
