// `ngrams`: the most frequent word sequences of a crawl's page content.
#include <limits>

#include "cli/commands/console_output.h"
#include "cli/commands/crawl_arg.h"
#include "cli/commands/open_service.h"
#include "cli/commands/query_commands.h"
#include "core/json/json.h"
#include "service/service.h"

namespace quarnel::cli {
namespace {

// Clamps instead of casting alone: where size_t has 64 bits, 4294967297 would wrap to 1 and pass
// for a valid length, while here it becomes 4294967295 and stays too large.
std::uint32_t words(std::size_t n) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

boost::asio::awaitable<Answer> cmd_ngrams(const NgramsArgs& args, const CliContext& context) {
  // A length of 0 never reaches the count.
  if (args.min_n == 0) co_return core::fail(CliError::plain("require 1 <= min_n <= max_n <= 6"));
  auto service = open_service(context);
  if (!service) co_return core::fail(std::move(service).error());
  auto id = co_await resolve_crawl_arg(*service, args.crawl);
  if (!id) co_return core::fail(std::move(id).error());

  analysis::NgramOptions options;
  // The cast carries the number over unchecked, so the enumerators of both types must keep
  // matching values; reordering one alone would silently count another source.
  options.source = static_cast<analysis::NgramSource>(args.source);
  options.min_n = words(args.min_n);
  options.max_n = words(args.max_n);
  options.min_count = args.min_count;
  options.skip_stopwords = !args.keep_stopwords;
  options.limit = args.limit;
  // Stays empty when the count is skipped: with min_n 4 and max_n 2 the command still prints a
  // result without rows and returns 0, not an error.
  std::vector<analysis::NgramRow> rows;
  // A shortest length above the longest counts nothing.
  if (options.min_n <= options.max_n) {
    std::string crawl_id = *id;
    std::vector<std::string> all_pages;
    auto counted = co_await service->ngrams(std::move(crawl_id), std::move(all_pages), options);
    if (!counted) co_return core::fail(from_service_error(counted.error()));
    rows = std::move(*counted);
  }
  // JSON output returns before the table is built, so the two forms never mix.
  if (context.json) {
    auto done = print_json(rows);
    if (!done) co_return core::fail(std::move(done).error());
    co_return 0;
  }
  Table table({"N-gram", "n", "Count", "Pages"});
  // Columns count from 0: these are the three numeric ones, after the n-gram text.
  for (std::size_t column : {1, 2, 3}) table.right_align(column);
  for (const analysis::NgramRow& row : rows) {
    table.add_row({row.ngram, std::to_string(row.n), std::to_string(row.count), std::to_string(row.pages)});
  }
  if (auto done = layout_table_columns(table, 70); !done) co_return core::fail(std::move(done).error());
  co_return 0;
}

}  // namespace quarnel::cli
