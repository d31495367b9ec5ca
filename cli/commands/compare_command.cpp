// `compare`: a baseline crawl beside a newer one, with the full result
// written to a JSON, CSV or XLSX file on request.
#include <cerrno>
#include <charconv>

#include "cli/commands/console_output.h"
#include "cli/commands/crawl_arg.h"
#include "cli/commands/open_service.h"
#include "cli/commands/out_format.h"
#include "cli/commands/query_commands.h"
#include "analysis/site/crawl_comparison.h"
#include "core/json/json.h"
#include "export/output_file.h"
#include "export/xlsx_book.h"
#include "service/service.h"

namespace quarnel::cli {
namespace {

// The comparison under the names the console program writes.
struct FieldChangeJson {
  // Holds the kind of change, such as title_changed. The JSON keys beside it are "old" and "new";
  // the members need longer names because new is a reserved word in C++.
  std::string field;
  std::string old_value;
  std::string new_value;
};
struct ChangedUrlJson {
  std::string url;
  std::vector<FieldChangeJson> changes;
};
struct ComparisonJson {
  // Null where a partial crawl of the pair leaves them unknown.
  std::optional<std::vector<std::string>> new_urls;
  std::optional<std::vector<std::string>> removed_urls;
  std::vector<ChangedUrlJson> changed;
  std::uint64_t unchanged = 0;
  // A list of pairs, not a map, so the kinds keep the order in which the service gave them.
  std::vector<std::pair<std::string, std::optional<std::uint64_t>>> counts;  // null: not compared
  bool older_partial = false;
  bool newer_partial = false;
  std::optional<std::string> note;
};

}  // namespace
}  // namespace quarnel::cli

namespace quarnel::core::json {

// These specializations have to live in core::json and be declared before write_json or print_json
// first needs them, which is why the unnamed namespace is closed above and opened again below.
template <>
struct JsonRecord<cli::FieldChangeJson> {
  static RecordDesc<cli::FieldChangeJson> describe() {
    using F = cli::FieldChangeJson;
    return {"FieldChange",
            {field<&F::field>("field"), field<&F::old_value>("old"), field<&F::new_value>("new")}};
  }
};

template <>
struct JsonRecord<cli::ChangedUrlJson> {
  static RecordDesc<cli::ChangedUrlJson> describe() {
    using C = cli::ChangedUrlJson;
    return {"ChangedUrl", {field<&C::url>("url"), field<&C::changes>("changes")}};
  }
};

template <>
struct JsonRecord<cli::ComparisonJson> {
  static RecordDesc<cli::ComparisonJson> describe() {
    using C = cli::ComparisonJson;
    // The strings are the keys that readers of the JSON depend on; a member can be renamed freely,
    // a key cannot.
    return {"CrawlComparison",
            {field<&C::new_urls>("new_urls"), field<&C::removed_urls>("removed_urls"),
             field<&C::changed>("changed"), field<&C::unchanged>("unchanged"), field<&C::counts>("counts"),
             field<&C::older_partial>("older_partial"), field<&C::newer_partial>("newer_partial"),
             field<&C::note>("note")}};
  }
};

}  // namespace quarnel::core::json

namespace quarnel::cli {
namespace {

ComparisonJson comparison_json(const service::CrawlComparison& c) {
  ComparisonJson out;
  // The flags work crosswise. A URL missing from a partial older crawl may simply not have been
  // reached, so it cannot be called new; a partial newer crawl leaves the removed ones unknown in
  // the same way. With a paused baseline and a finished newer crawl, new_urls is null and
  // removed_urls is still a list.
  if (!c.older_partial) out.new_urls = c.new_urls;
  if (!c.newer_partial) out.removed_urls = c.removed_urls;
  for (const service::ChangedUrl& changed : c.changed) {
    ChangedUrlJson url{changed.url, {}};
    for (const service::UrlChangeRow& row : changed.changes) url.changes.push_back({row.kind, row.before, row.after});
    out.changed.push_back(std::move(url));
  }
  out.unchanged = c.unchanged;
  out.counts = c.counts;
  out.older_partial = c.older_partial;
  out.newer_partial = c.newer_partial;
  // An empty note means there is nothing to say and stays null in the JSON, not an empty string.
  if (std::string note = service::partial_comparison_note(c); !note.empty()) out.note = std::move(note);
  return out;
}

// Writes one row per change, so a URL whose title and status both changed takes two rows with the
// same address. Unchanged URLs and the counts per kind have no rows here; the JSON and the
// workbook carry them.
std::string comparison_csv(const service::CrawlComparison& c) {
  std::string text = csv_line({"change", "url", "field", "old", "new"});
  // New and removed URLs have no field or values, but the cells are still written so that each row
  // has the five columns of the header.
  for (const std::string& url : c.new_urls) text += csv_line({"new", url, "", "", ""});
  for (const std::string& url : c.removed_urls) text += csv_line({"removed", url, "", "", ""});
  for (const service::ChangedUrl& changed : c.changed) {
    for (const service::UrlChangeRow& row : changed.changes) {
      text += csv_line({"changed", changed.url, row.kind, row.before, row.after});
    }
  }
  return text;
}

// Cells hold signed 64-bit numbers; a count of URLs stays far below the limit of that type.
exporting::Cell count_cell(std::uint64_t n) { return exporting::Cell::Int(static_cast<std::int64_t>(n)); }

// An old or new value: a number where the change's values are numbers, an
// empty cell for none.
exporting::Cell value_cell(const std::string& kind, const std::string& value) {
  // Has to come before the number check, since otherwise a missing value would fall through to a
  // text cell.
  if (value.empty()) return {};
  if (analysis::change_values_are_numbers(kind)) {
    std::int64_t n = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    // The whole value must be a number: "404" becomes the integer 404, while "12 ms" stops after
    // the 2 and stays text. A number too large for 64 bits reports an error and is also kept as
    // text, so no digits are lost.
    if (error == std::errc() && end == value.data() + value.size()) return exporting::Cell::Int(n);
  }
  return exporting::Cell::Text(value);
}

// One sheet per section of the comparison: the figures, the change
// detection counts, the new and the removed URLs, and one row per change of
// a changed URL with its URL, field, old and new value.
core::Result<void, core::CoreError> comparison_workbook(const std::filesystem::path& out,
                                                        const service::CrawlComparison& c) {
  using exporting::Cell;
  using exporting::Row;
  auto book = exporting::XlsxBook::create(out);
  if (!book) return core::fail(std::move(book).error());
  // Appends one named sheet to the open book. The rows are moved into the table, so a caller's
  // list is spent after the call.
  auto sheet = [&](std::string_view name, std::vector<std::string> header,
                   std::vector<Row> rows) -> core::Result<void, core::CoreError> {
    exporting::Table table{std::move(header), std::make_unique<exporting::MemoryRows>(std::move(rows))};
    auto written = exporting::append_table_sheets(**book, name, table);
    if (!written) return core::fail(std::move(written).error());
    return {};
  };
  // Not known beside a partial crawl: an empty cell, not 0.
  std::vector<Row> figures = {{Cell::Text("New URLs"), c.older_partial ? Cell() : count_cell(c.new_urls.size())},
                              {Cell::Text("Removed URLs"), c.newer_partial ? Cell() : count_cell(c.removed_urls.size())},
                              {Cell::Text("Changed URLs"), count_cell(c.changed.size())},
                              {Cell::Text("Unchanged URLs"), count_cell(c.unchanged)}};
  std::vector<Row> counts;
  // A kind that was not compared has no count: an empty cell, not 0.
  for (const auto& [name, count] : c.counts) counts.push_back({Cell::Text(name), count ? count_cell(*count) : Cell()});
  auto urls = [](const std::vector<std::string>& list) {
    std::vector<Row> rows;
    for (const std::string& url : list) rows.push_back({Cell::Text(url)});
    return rows;
  };
  // Flattened as in the CSV: the URL is repeated on each of its changes, so a row can be sorted or
  // filtered by itself.
  std::vector<Row> changes;
  for (const service::ChangedUrl& changed : c.changed) {
    for (const service::UrlChangeRow& row : changed.changes) {
      changes.push_back({Cell::Text(changed.url), Cell::Text(row.kind), value_cell(row.kind, row.before),
                         value_cell(row.kind, row.after)});
    }
  }
  // A braced list is evaluated from left to right, so this order is the order of the sheets in the
  // book. All five calls have run before the loop looks at the first result; the first failure in
  // sheet order is the one returned.
  for (auto done : {sheet("Summary", {"Figure", "URLs"}, std::move(figures)),
                    sheet("Change detection", {"Change detection filter", "URLs"}, std::move(counts)),
                    sheet("New URLs", {"URL"}, urls(c.new_urls)), sheet("Removed URLs", {"URL"}, urls(c.removed_urls)),
                    sheet("Changed URLs", {"URL", "Field", "Old", "New"}, std::move(changes))}) {
    if (!done) return done;
  }
  // Reached only when each sheet was appended, so a failed sheet never leads to a saved book.
  return exporting::save_workbook(**book);
}

// Expects a format already accepted for compare: anything that is neither xlsx nor csv is written
// as JSON. The workbook goes through its own writer, while the other two are built whole in memory
// and written in one call.
Done write_result(const std::filesystem::path& out, core::Format format, const service::CrawlComparison& comparison) {
  std::error_code error;
  // A bare name such as changes.csv has no parent, and asking for an empty path to be created
  // would fail. A folder that already exists is no error.
  if (out.has_parent_path() && !out.parent_path().empty()) {
    std::filesystem::create_directories(out.parent_path(), error);
    if (error) return core::fail(CliError::plain("cannot create " + out.parent_path().string() + ": " + error.message()));
  }
  if (format == core::Format::xlsx) {
    if (auto written = comparison_workbook(out, comparison); !written) {
      return core::fail(CliError::plain("cannot write " + out.string() + ": " + written.error().to_string()));
    }
    return {};
  }
  const std::string bytes = format == core::Format::csv
                                ? comparison_csv(comparison)
                                : core::json::write_json(comparison_json(comparison), core::json::Form::pretty);
  // As every export: a failed write leaves no cut file under the name.
  if (auto written = exporting::write_output_file(out, bytes); !written) {
    // Its own words: "nothing reads this FIFO" says more than EIO would.
    CliError error = CliError::plain("cannot write " + out.string() + ": " + written.error().message);
    // plain leaves the broken-pipe mark false, so it is set here from the system error to keep a
    // closed reader recognizable to the caller.
    error.broken_pipe = written.error().system_error == std::errc::broken_pipe;
    return core::fail(std::move(error));
  }
  return {};
}

}  // namespace

// Joins the cells with commas and ends the line. A cell holding a quote, comma or line break is
// put in quotes with its own quotes doubled: say "hi", now becomes "say ""hi"", now". Without
// that, a title with a line break would split its record in two. An empty list gives just the line
// end.
std::string csv_line(const std::vector<std::string>& cells) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += ',';
    const std::string& cell = cells[i];
    if (cell.find_first_of("\",\r\n") == std::string::npos) {
      line += cell;
      continue;
    }
    line += '"';
    for (char c : cell) {
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  return line + "\n";
}

// Takes the baseline as args.a and the newer crawl as args.b; swapping them swaps new and removed
// URLs. Both parameters are references that are read again after the coroutine has been suspended,
// so the caller must keep them alive until the answer arrives.
boost::asio::awaitable<Answer> cmd_compare(const CompareArgs& args, const CliContext& context) {
  // A name that asks for a format compare does not write is refused before
  // anything is compared.
  core::Format out_format = kCompareOutFormats.otherwise;
  if (args.out) {
    auto named = checked_out_format(*args.out, kCompareOutFormats);
    if (!named) co_return core::fail(std::move(named).error());
    out_format = *named;
  }
  auto service = open_service(context);
  if (!service) co_return core::fail(std::move(service).error());
  auto older = co_await resolve_crawl_arg(*service, args.a);
  if (!older) co_return core::fail(std::move(older).error());
  auto newer = co_await resolve_crawl_arg(*service, args.b);
  if (!newer) co_return core::fail(std::move(newer).error());
  // Compares what the arguments resolved to, not how they were typed, so "latest" and the path of
  // that same crawl are caught as one.
  if (*older == *newer) co_return core::fail(CliError::plain("the two arguments are the same crawl"));
  std::string older_id = *older;
  std::string newer_id = *newer;
  auto comparison = co_await service->compare_crawls(std::move(older_id), std::move(newer_id));
  if (!comparison) co_return core::fail(from_service_error(comparison.error()));

  // The file comes on top of the printed result, not instead of it. It is written first, so a
  // failed write ends the command before any figure is shown, and the "wrote" line appears only
  // once the file is there.
  if (args.out) {
    if (auto written = write_result(*args.out, out_format, *comparison); !written) {
      co_return core::fail(std::move(written).error());
    }
    if (auto done = print_line("wrote " + args.out->string()); !done) co_return core::fail(std::move(done).error());
  }
  if (context.json) {
    auto done = print_json(comparison_json(*comparison));
    if (!done) co_return core::fail(std::move(done).error());
    co_return 0;
  }
  // A figure a partial crawl leaves unknown reads "–", as in the window.
  auto known = [](bool partial, std::uint64_t n) { return partial ? std::string("\u2013") : std::to_string(n); };
  // The labels are padded to 16 characters, as is the note's below, so the values line up. A new
  // label needs the same width.
  const std::vector<std::pair<std::string, std::string>> figures = {
      {"new URLs        ", known(comparison->older_partial, comparison->new_urls.size())},
      {"removed URLs    ", known(comparison->newer_partial, comparison->removed_urls.size())},
      {"changed URLs    ", std::to_string(comparison->changed.size())},
      {"unchanged URLs  ", std::to_string(comparison->unchanged)}};
  for (const auto& [label, value] : figures) {
    // Printing can fail too, for example when the reader of a pipe has gone, so each line's result
    // is checked and the first failure ends the command.
    if (auto done = print_line(label + value); !done) co_return core::fail(std::move(done).error());
  }
  if (std::string note = service::partial_comparison_note(*comparison); !note.empty()) {
    if (auto done = print_line("note            " + note); !done) co_return core::fail(std::move(done).error());
  }
  // With no counts at all, the blank line and the table are both left out.
  if (!comparison->counts.empty()) {
    if (auto done = print_line(""); !done) co_return core::fail(std::move(done).error());
    Table table({"Change detection filter", "URLs"});
    table.right_align(1);
    // A kind that was not compared has no count to show, as one with none.
    for (const auto& [name, count] : comparison->counts) {
      // The count is tested for presence before it is read. A kind with null and one with 0 are
      // both skipped here, while the JSON still tells them apart.
      if (count && *count != 0) table.add_row({name, std::to_string(*count)});
    }
    if (auto done = layout_table_columns(table, 80); !done) co_return core::fail(std::move(done).error());
  }
  co_return 0;
}

}  // namespace quarnel::cli
