/*
 * Carries out the card commands: building, listing and exporting cards, deciding on a card's
 * property, and working with scenarios and test runs. cmd_cards opens the service, resolves the
 * crawl that crawl_of finds in the command, and passes the id to one coroutine per alternative.
 * Those coroutines check their arguments, await the service, convert its failures with
 * from_service_error and print JSON or text. The parse functions and cards_export_options turn
 * argument text into typed values and refuse unknown names, which happens before the service call
 * that would use them.
 */
#include "cli/commands/cards_command.h"

#include <cmath>
#include <cstdio>

#include "cli/commands/console_output.h"
#include "cli/commands/crawl_arg.h"
#include "cli/commands/open_service.h"
#include "cli/commands/out_format.h"
#include "cli/commands/status_line.h"
#include "core/encoding/utf8.h"
#include "core/export_options/export_spec.h"
#include "core/json/path_codec.h"
#include "core/records/time_json.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "service/cards/scenario_csv.h"
#include "service/service.h"

namespace quarnel::cli {

namespace {

using service::CardRun;
using service::CardScenario;

// Cell limits handed to layout_table_columns for the card, scenario and run tables.
constexpr std::size_t kCardCells = 60;
constexpr std::size_t kScenarioCells = 50;
constexpr std::size_t kRunCells = 40;
// Shown in the error for an unknown format. Keep it in step with the names that
// cards_export_options compares against.
constexpr std::string_view kFormatNames = "md, llms, openai-feed, merchant-feed, jsonld";

// The results of the write and the flush are ignored, so a stderr that cannot be written does not
// fail the command, whereas a failed print_line does.
void write_stderr_line(const std::string& line) {
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// Turns the result of a print into the command's answer: the print's error if it failed, otherwise
// 0.
Answer done_or(Done done) {
  if (!done) return core::fail(std::move(done).error());
  return 0;
}

template <class T>
Answer printed_json(const T& value) {
  return done_or(print_json(value));
}

// Picks the overload for the alternative held, looking one variant deeper for scenarios and runs.
// An alternative added without an overload here does not compile. The result refers into the
// command and is valid only as long as the command is.
const std::string& crawl_of(const CardsCommand& command) {
  struct Crawl {
    const std::string& operator()(const CardsCommand::Build& c) const { return c.crawl; }
    const std::string& operator()(const CardsCommand::List& c) const { return c.crawl; }
    const std::string& operator()(const CardsExportArgs& c) const { return c.crawl; }
    const std::string& operator()(const CardsCommand::Decide& c) const { return c.crawl; }
    const std::string& operator()(const ScenariosCommand& c) const {
      return std::visit([](const auto& s) -> const std::string& { return s.crawl; }, c.value);
    }
    const std::string& operator()(const RunsCommand& c) const {
      return std::visit([](const auto& r) -> const std::string& { return r.crawl; }, c.value);
    }
  };
  return std::visit(Crawl{}, command.value);
}

// The test for both feeds has to come first, or a card ready for both would show only "OpenAI". A
// card ready for neither gets an empty cell.
std::string ready_cell(const core::CardRow& row) {
  if (row.ready_openai && row.ready_merchant) return "both feeds";
  if (row.ready_openai) return "OpenAI";
  if (row.ready_merchant) return "Merchant";
  return "";
}

// RFC 3339 in UTC with a numeric offset; fractions only when not zero.
std::string run_date(const std::optional<core::CardTime>& at) {
  // A run without a start time gets an empty cell.
  if (!at) return "";
  std::string text = core::json_time(std::chrono::time_point_cast<std::chrono::nanoseconds>(*at));
  // Only a final Z is replaced, so 10:00:00Z becomes 10:00:00+00:00.
  if (!text.empty() && text.back() == 'Z') text.replace(text.size() - 1, 1, "+00:00");
  return text;
}

// The switch has no default, so a compiler that checks enum switches can point out a new outcome.
// The failed case leaves the switch and shares the last return with values outside the enum.
std::string_view outcome_name(store::Outcome outcome) {
  switch (outcome) {
    case store::Outcome::passed: return "passed";
    case store::Outcome::partial: return "partial";
    case store::Outcome::failed: break;
  }
  return "failed";
}

// The status line is cleared as soon as the service call returns, before the error check, so that
// neither an error nor the output shares a line with it.
boost::asio::awaitable<Answer> build(const service::Service& service, std::string id, const CliContext& context) {
  StatusLine status(context.quiet);
  status.message("Building cards...");
  auto built = co_await service.build_cards(std::move(id));
  status.clear();
  if (!built) co_return core::fail(from_service_error(built.error()));
  if (context.json) co_return printed_json(*built);
  if (auto line = print_line(std::to_string(built->cards) + " card(s) built"); !line) {
    co_return core::fail(std::move(line).error());
  }
  // This hint follows the count and is reached only in text mode, since the JSON branch has
  // already returned.
  if (built->without_html != 0) {
    write_stderr_line(std::to_string(built->without_html) +
                      " card(s) have no stored HTML: the Markdown copies are text only. Re-crawl with \"Store "
                      "HTML\" to convert the pages.");
  }
  co_return 0;
}

boost::asio::awaitable<Answer> list(const service::Service& service, std::string id, const CardsCommand::List& args,
                                    const CliContext& context) {
  // Filter and sort names are checked before the query is sent, so a misspelt name is an error and
  // does not fall back to some default listing.
  const auto filter = parse_card_filter(args.filter);
  if (!filter) co_return core::fail(CliError::plain("unknown filter '" + args.filter + "'"));
  const auto sort = parse_card_sort(args.sort);
  if (!sort) co_return core::fail(CliError::plain("unknown sort '" + args.sort + "'"));
  store::CardQuery query;
  query.filter = *filter;
  query.sort = *sort;
  query.descending = args.desc;
  query.offset = args.offset;
  query.limit = args.limit;
  auto page = co_await service.list_cards(std::move(id), std::move(query));
  if (!page) co_return core::fail(from_service_error(page.error()));
  if (context.json) co_return printed_json(*page);
  Table table({"URL", "Type", "Title", "Missing OpenAI", "Missing Merchant", "Not found", "Ready"});
  // Columns count from zero: 3, 4 and 5 are the three number columns, from "Missing OpenAI" to
  // "Not found".
  for (std::size_t column : {3, 4, 5}) table.right_align(column);
  for (const core::CardRow& row : page->rows) {
    table.add_row({row.url, std::string(core::card_kind_text(row.kind)), row.title.value_or(""),
                   std::to_string(row.missing_openai), std::to_string(row.missing_merchant),
                   std::to_string(row.not_found), ready_cell(row)});
  }
  if (auto printed = layout_table_columns(table, kCardCells); !printed) co_return core::fail(std::move(printed).error());
  // What the page's data says about a card's values, under the table: a
  // price a feed cannot read as a number is no detail to hide in a cell.
  for (const core::CardRow& row : page->rows) {
    for (const std::string& note : row.notes) {
      if (auto printed = print_line("note: " + row.url + ": " + core::note_text(note)); !printed) {
        co_return core::fail(std::move(printed).error());
      }
    }
  }
  // The figure is the page's own total, not the number of rows printed, because offset and limit
  // may leave only part of the list in the table.
  co_return done_or(print_line(std::to_string(page->total) + " card(s)"));
}

boost::asio::awaitable<Answer> decide(const service::Service& service, std::string id,
                                      const CardsCommand::Decide& args) {
  // Any action other than accept is sent to the service as a rejection.
  const bool accept = args.action == DecideActionArg::accept;
  std::string url = args.url;
  std::string key = args.key;
  auto decided = co_await service.decide_card_property(std::move(id), std::move(url), std::move(key), accept);
  if (!decided) co_return core::fail(from_service_error(decided.error()));
  co_return done_or(print_line(accept ? "accepted" : "rejected"));
}

boost::asio::awaitable<Answer> export_files(const service::Service& service, std::string id,
                                            const CardsExportArgs& args, const CliContext& context) {
  // The formats and the output folder are checked before the export starts, so a bad argument ends
  // the command with no files written by it.
  auto options = cards_export_options(args);
  if (!options) co_return core::fail(std::move(options).error());
  if (args.out) {
    if (auto refused = checked_out_folder(*args.out, "cards export"); !refused) co_return core::fail(std::move(refused).error());
  }
  // The default folder is derived from the id, so this must come before the id is moved into the
  // export call.
  std::filesystem::path folder = args.out ? *args.out : service.default_cards_export_dir(id);
  StatusLine status(context.quiet);
  status.message("Exporting AI files...");
  // The service gets its own copy of the path by move, and folder stays usable for the report
  // below.
  std::filesystem::path target = folder;
  auto files = co_await service.export_ai_files(std::move(id), std::move(*options), std::move(target));
  status.clear();
  if (!files) co_return core::fail(from_service_error(files.error()));
  if (context.json) {
    // JSON text has to be valid UTF-8, while a file name may hold other bytes. Such a path is
    // refused here, after the export has run, so the error concerns the report and not the files.
    if (!core::is_valid_utf8(folder.native())) co_return core::fail(CliError::plain(std::string(core::kInvalidUtf8Path)));
    co_return printed_json(AiFilesWritten{folder, *files});
  }
  // The folder goes through print_line and the count to stderr, so a script that reads standard
  // output is not handed the count along with the path.
  if (auto line = print_line(folder.string()); !line) co_return core::fail(std::move(line).error());
  write_stderr_line(std::to_string(*files) + " file(s) written");
  co_return 0;
}

boost::asio::awaitable<Answer> scenarios(const service::Service& service, std::string id,
                                         const ScenariosCommand& command, const CliContext& context) {
  if (std::holds_alternative<ScenariosCommand::List>(command.value)) {
    auto listed = co_await service.list_scenarios(std::move(id));
    if (!listed) co_return core::fail(from_service_error(listed.error()));
    if (context.json) co_return printed_json(*listed);
    Table table({"Name", "Status", "Expected", "Must not", "Scope"});
    for (const CardScenario& s : *listed) {
      table.add_row({s.name, s.draft ? "draft" : "active", std::to_string(s.expected.size()),
                     std::to_string(s.must_not.size()), s.scope.value_or("")});
    }
    if (auto printed = layout_table_columns(table, kScenarioCells); !printed) {
      co_return core::fail(std::move(printed).error());
    }
    co_return done_or(print_line(std::to_string(listed->size()) + " scenario(s)"));
  }
  if (const auto* import = std::get_if<ScenariosCommand::Import>(&command.value)) {
    // The clock's time is cut to whole milliseconds, the precision of CardTime, and one value is
    // used for the whole import.
    const core::CardTime now = std::chrono::time_point_cast<std::chrono::milliseconds>(service.clock().now());
    auto read = service::read_scenario_csv(import->file, now);
    if (!read) co_return core::fail(from_service_error(read.error()));
    // The count is taken before the list is moved out of the result, as a moved-from vector could
    // no longer give it.
    const std::size_t count = read->size();
    std::vector<CardScenario> list = std::move(*read);
    auto stored = co_await service.import_scenarios(std::move(id), std::move(list));
    if (!stored) co_return core::fail(from_service_error(stored.error()));
    co_return done_or(print_line(std::to_string(count) + " scenario(s) imported"));
  }
  const auto& exported = std::get<ScenariosCommand::Export>(command.value);
  // A CSV under a name that says otherwise (s.csv.gz, s.xlsx) is refused.
  if (auto format = checked_out_format(exported.file, kScenarioOutFormats); !format) {
    co_return core::fail(std::move(format).error());
  }
  // The call consumes this copy, and exported.file is still needed for the line printed
  // afterwards.
  std::filesystem::path file = exported.file;
  auto written = co_await service.export_scenarios(std::move(id), std::move(file));
  if (!written) co_return core::fail(from_service_error(written.error()));
  if (auto line = print_line(exported.file.string()); !line) co_return core::fail(std::move(line).error());
  write_stderr_line(std::to_string(*written) + " scenario(s) written");
  co_return 0;
}

// Prints a heading, then for each answer its outcome, the ranked URLs and what was missing. The
// first print that fails ends the function, and its error is returned. Stored text such as labels,
// names and URLs has its control characters replaced, since they could otherwise move the cursor
// or restyle the terminal.
Done show_run(const CardRun& run) {
  using cli::replace_control_characters;
  if (auto l = print_line(replace_control_characters(run.label) + " (" + replace_control_characters(run.id) + ")"); !l) {
    return l;
  }
  for (const service::CardRunAnswer& a : run.answers) {
    // The grounded share is a fraction, shown as a rounded whole percentage: 0.666 gives 66.6 and
    // prints as 67%. Halves round away from zero, so 0.125 prints as 13%.
    const long percent = std::lround(a.scored.grounded * 100.0);
    std::string line = replace_control_characters(a.scenario_name) + ": " + std::string(outcome_name(a.scored.outcome)) +
                       " (" + std::to_string(percent) + "% reasons grounded)";
    if (auto l = print_line(line); !l) return l;
    for (const core::Recommendation& r : a.answer.ranking) {
      // The number after the dash is how many reasons the answer gave for this URL.
      if (auto l = print_line("  " + replace_control_characters(r.url) + " \u2014 " + std::to_string(r.reasons.size()));
          !l) {
        return l;
      }
    }
    for (const std::string& m : a.answer.missing) {
      if (auto l = print_line("  missing: " + replace_control_characters(m)); !l) return l;
    }
  }
  return {};
}

boost::asio::awaitable<Answer> runs(const service::Service& service, std::string id, const RunsCommand& command,
                                    const CliContext& context) {
  // Both list and show load all the runs of the crawl; show then searches them here.
  auto listed = co_await service.list_test_runs(std::move(id));
  if (!listed) co_return core::fail(from_service_error(listed.error()));
  if (std::holds_alternative<RunsCommand::List>(command.value)) {
    if (context.json) co_return printed_json(*listed);
    Table table({"Id", "Label", "Date", "Passed", "Partial", "Failed"});
    for (std::size_t column : {3, 4, 5}) table.right_align(column);
    for (const CardRun& run : *listed) {
      std::size_t counts[3] = {0, 0, 0};
      // The outcome's numeric value is the index, so this depends on the order of store::Outcome.
      // The row below reads passed from 1, partial from 2 and failed from 0. Renumbering the enum
      // would swap the columns, and a value above 2 would write past the array.
      for (const auto& a : run.answers) ++counts[static_cast<int>(a.scored.outcome)];
      table.add_row({run.id, run.label, run_date(run.started_at), std::to_string(counts[1]), std::to_string(counts[2]),
                     std::to_string(counts[0])});
    }
    co_return done_or(layout_table_columns(table, kRunCells));
  }
  const std::string& wanted = std::get<RunsCommand::Show>(command.value).id;
  for (const CardRun& run : *listed) {
    // A run matches by id or by label, and the first match in the service's order wins. When two
    // runs share a label, the later one can be reached only by its id.
    if (run.id != wanted && run.label != wanted) continue;
    if (context.json) co_return printed_json(run);
    co_return done_or(show_run(run));
  }
  co_return core::fail(CliError::plain("no run matches '" + wanted + "' (see `cards runs list`)"));
}

}  // namespace

// Names are matched exactly, including case. Some filters have a second spelling, such as
// missing_fields for missing. An unknown name gives nullopt, which list turns into an error that
// quotes it.
std::optional<store::CardFilter> parse_card_filter(std::string_view name) {
  using F = store::CardFilter;
  if (name == "all") return F::all;
  if (name == "products") return F::products;
  if (name == "missing" || name == "missing_fields") return F::missing;
  if (name == "not_found") return F::not_found;
  if (name == "feed_ready" || name == "feed-ready") return F::feed_ready;
  if (name == "proposals") return F::proposals;
  if (name == "bot_hits") return F::bot_hits;
  return std::nullopt;
}

// Works like parse_card_filter, with the same exact matching and nullopt for an unknown name. The
// second spellings here are type, internal_rank and built_at.
std::optional<store::CardSort> parse_card_sort(std::string_view name) {
  using S = store::CardSort;
  if (name == "kind" || name == "type") return S::kind;
  if (name == "url") return S::url;
  if (name == "title") return S::title;
  if (name == "missing_openai") return S::missing_openai;
  if (name == "missing_merchant") return S::missing_merchant;
  if (name == "not_found") return S::not_found;
  if (name == "rank" || name == "internal_rank") return S::internal_rank;
  if (name == "priority") return S::priority;
  if (name == "bot_hits") return S::bot_hits;
  if (name == "built" || name == "built_at") return S::built_at;
  return std::nullopt;
}

// Splits the two comma-separated arguments and copies the other settings over as they are. Formats
// are checked against the known names, and the first unknown one ends the function with an error.
// Country codes are only trimmed, so their case is kept and an unknown code is passed on.
core::Result<core::CardsExportOptions, CliError> cards_export_options(const CardsExportArgs& args) {
  core::CardsExportOptions options;
  std::size_t start = 0;
  // With "md, llms" the first pass reads 0 to 2 and gives "md". The second starts at 3, finds no
  // comma, takes the size 8 as the end and trims " llms" to "llms". Start then becomes 9, which is
  // past the size, and the loop ends. At start equal to the size the piece is merely empty.
  while (start <= args.formats.size()) {
    std::size_t comma = args.formats.find(',', start);
    if (comma == std::string::npos) comma = args.formats.size();
    const std::string name =
        core::text::ascii_lower(core::text::trim_white_space(std::string_view(args.formats).substr(start, comma - start)));
    start = comma + 1;
    // Empty pieces are skipped, so a doubled or trailing comma does no harm. An empty argument
    // passes as well and leaves each format flag at its default.
    if (name.empty()) continue;
    // Each name only sets its own flag, so a repeated name changes nothing and the order of the
    // names does not matter.
    if (name == "md") {
      options.markdown = true;
    } else if (name == "llms") {
      options.llms = true;
    } else if (name == "openai-feed") {
      options.openai_feed = true;
    } else if (name == "merchant-feed") {
      options.merchant_feed = true;
    } else if (name == "jsonld") {
      options.jsonld = true;
    } else {
      return core::fail(CliError::plain("unknown format '" + name + "'. Formats: " + std::string(kFormatNames)));
    }
  }
  // The same splitting again for the countries, so start has to go back to the beginning.
  start = 0;
  while (start <= args.target_countries.size()) {
    std::size_t comma = args.target_countries.find(',', start);
    if (comma == std::string::npos) comma = args.target_countries.size();
    const std::string_view code =
        core::text::trim_white_space(std::string_view(args.target_countries).substr(start, comma - start));
    if (!code.empty()) options.target_countries.emplace_back(code);
    start = comma + 1;
  }
  options.seller_name = args.seller_name;
  options.store_country = args.store_country;
  options.include_unverified_price = args.include_unverified_price;
  options.llms_section_limit = args.llms_limit;
  return options;
}

// The service lives in this coroutine's frame, and the helpers take it and their arguments by
// reference. Each helper is therefore awaited to its end here instead of being started on its own.
// Failing to open the service or to resolve the crawl ends the command before any helper runs.
boost::asio::awaitable<Answer> cmd_cards(const CardsCommand& command, const CliContext& context) {
  auto service = open_service(context);
  if (!service) co_return core::fail(std::move(service).error());
  auto id = co_await resolve_crawl_arg(*service, crawl_of(command));
  if (!id) co_return core::fail(std::move(id).error());
  std::string crawl_id = std::move(*id);
  if (std::holds_alternative<CardsCommand::Build>(command.value)) {
    co_return co_await build(*service, std::move(crawl_id), context);
  }
  if (const auto* args = std::get_if<CardsCommand::List>(&command.value)) {
    co_return co_await list(*service, std::move(crawl_id), *args, context);
  }
  if (const auto* args = std::get_if<CardsCommand::Decide>(&command.value)) {
    co_return co_await decide(*service, std::move(crawl_id), *args);
  }
  if (const auto* args = std::get_if<CardsExportArgs>(&command.value)) {
    co_return co_await export_files(*service, std::move(crawl_id), *args, context);
  }
  if (const auto* args = std::get_if<ScenariosCommand>(&command.value)) {
    co_return co_await scenarios(*service, std::move(crawl_id), *args, context);
  }
  // By now the other alternatives have returned, so this must be a RunsCommand. For any other one
  // std::get would throw, so a new alternative needs its own branch above.
  co_return co_await runs(*service, std::move(crawl_id), std::get<RunsCommand>(command.value), context);
}

}  // namespace quarnel::cli

namespace quarnel::core::json {

// Describes the JSON object that export_files prints, with the keys dir and files. The folder is a
// filesystem path and goes through PathCodec, while the count needs no codec of its own.
RecordDesc<cli::AiFilesWritten> JsonRecord<cli::AiFilesWritten>::describe() {
  using W = cli::AiFilesWritten;
  return {"AiFilesWritten", {field<&W::dir, PathCodec>("dir"), field<&W::files>("files")}};
}

}  // namespace quarnel::core::json
