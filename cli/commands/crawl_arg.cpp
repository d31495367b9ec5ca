/*
 * Turns the text of a CRAWL argument into the id of an open crawl. A regular file is opened
 * directly, while other text is matched against the service's list, and the match is opened if it
 * has no id yet. Errors of the service and of the matching come back as CliError.
 */
#include "cli/commands/crawl_arg.h"

#include <filesystem>

#include "cli/commands/match_crawl.h"
#include "cli/commands/open_service.h"

namespace quarnel::cli {

bool names_regular_file(const std::string& text) {
  std::error_code error;
  // symlink_status does not follow links, so a link to a crawl file is treated as a name.
  const auto status = std::filesystem::symlink_status(text, error);
  return !error && std::filesystem::is_regular_file(status);
}

boost::asio::awaitable<core::Result<std::string, CliError>> resolve_crawl_arg(
    const service::Service& service, const std::string& text, CrawlUse use) {
  // Arguments of awaited calls are named first: g++ 12 mishandles
  // temporaries inside co_await expressions.
  const auto open = [&service, use](std::filesystem::path path) {
    return use == CrawlUse::reading ? service.open_crawl_for_reading(std::move(path))
                                    : service.open_crawl(std::move(path));
  };
  // Tested first, so a file wins over a stored crawl of the same name.
  if (names_regular_file(text)) {
    std::filesystem::path path = text;
    auto opening = open(std::move(path));
    auto opened = co_await std::move(opening);
    co_return from_service(std::move(opened));
  }
  auto listed = co_await service.list_crawls();
  if (!listed) co_return core::fail(from_service_error(listed.error()));
  auto chosen = match_crawl<service::CrawlSummary>(*listed, text);
  if (!chosen) co_return core::fail(std::move(chosen).error());
  // A crawl that is already open keeps the way it was opened; `use` matters only for an opening
  // made here.
  if ((*chosen)->crawl_id) co_return *(*chosen)->crawl_id;
  std::filesystem::path path = (*chosen)->path;
  auto opening = open(std::move(path));
  auto opened = co_await std::move(opening);
  co_return from_service(std::move(opened));
}

}  // namespace quarnel::cli
