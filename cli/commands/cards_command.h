// `cards`: the product cards of a stored crawl. build, list and decide;
// export writes the AI files; scenarios and runs manage the
// recommendation tests. Each sub-command opens the service, resolves its
// crawl, calls one card operation and prints its result.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "cli/args.h"
#include "cli/commands/cli_context.h"
#include "cli/commands/cli_error.h"
#include "core/export_options/cards_export_options.h"
#include "store/cards.h"

namespace quarnel::cli {

boost::asio::awaitable<Answer> cmd_cards(const CardsCommand& command, const CliContext& context);

// The names of --filter and --sort, matched exactly; none outside the tables.
std::optional<store::CardFilter> parse_card_filter(std::string_view name);
std::optional<store::CardSort> parse_card_sort(std::string_view name);

// The AI files options `cards export` asks for: the formats of the
// comma-separated list (trimmed, ASCII lower-cased, empty items ignored)
// and the seller values. Fails with "unknown format '{}'. Formats: {}".
core::Result<core::CardsExportOptions, CliError> cards_export_options(const CardsExportArgs& args);

// What `cards export` reports: the folder and the number of files written.
struct AiFilesWritten {
  std::filesystem::path dir;
  std::uint64_t files = 0;
};

}  // namespace quarnel::cli

namespace quarnel::core::json {
template <>
struct JsonRecord<cli::AiFilesWritten> {
  static RecordDesc<cli::AiFilesWritten> describe();
};
}  // namespace quarnel::core::json
