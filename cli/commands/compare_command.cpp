// `compare`: a baseline crawl beside a newer one, with the full result
// written to a JSON or CSV file on request.
#include <fstream>

#include "cli/commands/console_output.h"
#include "cli/commands/crawl_arg.h"
#include "cli/commands/open_service.h"
#include "cli/commands/query_commands.h"
#include "core/json/json.h"
#include "core/text/ascii.h"
#include "service/service.h"

namespace quarnel::cli {
namespace {

// The comparison under the names the console program writes.
struct FieldChangeJson {
  std::string field;
  std::string old_value;
  std::string new_value;
};
struct ChangedUrlJson {
  std::string url;
  std::vector<FieldChangeJson> changes;
};
struct ComparisonJson {
  std::vector<std::string> new_urls;
  std::vector<std::string> removed_urls;
  std::vector<ChangedUrlJson> changed;
  std::uint64_t unchanged = 0;
  std::vector<std::pair<std::string, std::optional<std::uint64_t>>> counts;  // null: not compared
};

}  // namespace
}  // namespace quarnel::cli

namespace quarnel::core::json {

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
    return {"CrawlComparison",
            {field<&C::new_urls>("new_urls"), field<&C::removed_urls>("removed_urls"),
             field<&C::changed>("changed"), field<&C::unchanged>("unchanged"), field<&C::counts>("counts")}};
  }
};

}  // namespace quarnel::core::json

namespace quarnel::cli {
namespace {

ComparisonJson comparison_json(const service::CrawlComparison& c) {
  ComparisonJson out;
  out.new_urls = c.new_urls;
  out.removed_urls = c.removed_urls;
  for (const service::ChangedUrl& changed : c.changed) {
    ChangedUrlJson url{changed.url, {}};
    for (const service::UrlChangeRow& row : changed.changes) url.changes.push_back({row.kind, row.before, row.after});
    out.changed.push_back(std::move(url));
  }
  out.unchanged = c.unchanged;
  out.counts = c.counts;
  return out;
}

std::string comparison_csv(const service::CrawlComparison& c) {
  std::string text = csv_line({"change", "url", "field", "old", "new"});
  for (const std::string& url : c.new_urls) text += csv_line({"new", url, "", "", ""});
  for (const std::string& url : c.removed_urls) text += csv_line({"removed", url, "", "", ""});
  for (const service::ChangedUrl& changed : c.changed) {
    for (const service::UrlChangeRow& row : changed.changes) {
      text += csv_line({"changed", changed.url, row.kind, row.before, row.after});
    }
  }
  return text;
}

Done write_result(const std::filesystem::path& out, const service::CrawlComparison& comparison) {
  std::error_code error;
  if (out.has_parent_path() && !out.parent_path().empty()) {
    std::filesystem::create_directories(out.parent_path(), error);
    if (error) return core::fail(CliError::plain("cannot create " + out.parent_path().string() + ": " + error.message()));
  }
  const bool csv = core::text::ascii_iequals(out.extension().string(), ".csv");
  const std::string bytes = csv ? comparison_csv(comparison)
                                : core::json::write_json(comparison_json(comparison), core::json::Form::pretty);
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  if (file) file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) return core::fail(CliError::io("cannot write " + out.string(), errno ? errno : EIO));
  return {};
}

}  // namespace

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

boost::asio::awaitable<Answer> cmd_compare(const CompareArgs& args, const CliContext& context) {
  auto service = open_service(context);
  if (!service) co_return core::fail(std::move(service).error());
  auto older = co_await resolve_crawl_arg(*service, args.a);
  if (!older) co_return core::fail(std::move(older).error());
  auto newer = co_await resolve_crawl_arg(*service, args.b);
  if (!newer) co_return core::fail(std::move(newer).error());
  if (*older == *newer) co_return core::fail(CliError::plain("the two arguments are the same crawl"));
  std::string older_id = *older;
  std::string newer_id = *newer;
  auto comparison = co_await service->compare_crawls(std::move(older_id), std::move(newer_id));
  if (!comparison) co_return core::fail(from_service_error(comparison.error()));

  if (args.out) {
    if (auto written = write_result(*args.out, *comparison); !written) co_return core::fail(std::move(written).error());
    if (auto done = print_line("wrote " + args.out->string()); !done) co_return core::fail(std::move(done).error());
  }
  if (context.json) {
    auto done = print_json(comparison_json(*comparison));
    if (!done) co_return core::fail(std::move(done).error());
    co_return 0;
  }
  const std::vector<std::pair<std::string, std::uint64_t>> figures = {
      {"new URLs        ", comparison->new_urls.size()},
      {"removed URLs    ", comparison->removed_urls.size()},
      {"changed URLs    ", comparison->changed.size()},
      {"unchanged URLs  ", comparison->unchanged}};
  for (const auto& [label, value] : figures) {
    if (auto done = print_line(label + std::to_string(value)); !done) co_return core::fail(std::move(done).error());
  }
  if (!comparison->counts.empty()) {
    if (auto done = print_line(""); !done) co_return core::fail(std::move(done).error());
    Table table({"Change detection filter", "URLs"});
    table.right_align(1);
    // A kind that was not compared has no count to show, as one with none.
    for (const auto& [name, count] : comparison->counts) {
      if (count && *count != 0) table.add_row({name, std::to_string(*count)});
    }
    if (auto done = layout_table_columns(table, 80); !done) co_return core::fail(std::move(done).error());
  }
  co_return 0;
}

}  // namespace quarnel::cli
