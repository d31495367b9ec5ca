// A CRAWL argument to the id of a crawl open in the service: an existing
// regular file is opened as a crawl file; any other text chooses a stored
// crawl by name (match_crawl) and opens it unless it is open already.
#pragma once

#include <cstdint>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "cli/commands/cli_error.h"
#include "service/service.h"

namespace quarnel::cli {

// Whether the text names an existing regular file (not a directory, not a
// symbolic link); only such a text is ever taken as a path.
bool names_regular_file(const std::string& text);

// What the command does with the crawl: a command that only reads opens
// it read-only, so that it works on a full disk.
enum class CrawlUse : std::uint8_t { any, reading };

boost::asio::awaitable<core::Result<std::string, CliError>> resolve_crawl_arg(
    const service::Service& service, const std::string& text, CrawlUse use = CrawlUse::any);

}  // namespace quarnel::cli
