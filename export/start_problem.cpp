#include "export/start_problem.h"

#include <tuple>

#include "core/url/url.h"
#include "store/query_support.h"

namespace quarnel::exporting {

namespace {

// The host and the port a URL names (0 for its scheme's own).
std::pair<std::string, std::uint16_t> host_of(std::string_view url) {
  auto parsed = core::Url::parse(url);
  if (!parsed || !parsed->has_host()) return {};
  return {std::string(parsed->hostname()), parsed->port_number().value_or(0)};
}

}  // namespace

std::optional<core::StartProblem> start_problem_of(const core::PageRecord& start) {
  using Kind = core::StartProblemKind;
  const core::FetchResult& fetch = start.fetch;
  core::StartProblem problem;
  std::tie(problem.host, problem.port) = host_of(start.url);
  const bool robots =
      start.blocked_by_robots || (fetch.error && fetch.error->first == core::FetchErrorKind::blocked_by_robots);
  if (robots) {
    problem.kind = Kind::robots;
    return problem;
  }
  if (fetch.status != 0) {
    if (fetch.status < 400) return std::nullopt;
    problem.kind = Kind::status;
    problem.status = fetch.status;
    return problem;
  }
  if (!fetch.error) {
    problem.kind = Kind::no_response;
    return problem;
  }
  switch (fetch.error->first) {
    case core::FetchErrorKind::dns: problem.kind = Kind::dns; break;
    case core::FetchErrorKind::connection_refused: problem.kind = Kind::refused; break;
    case core::FetchErrorKind::timeout: problem.kind = Kind::timeout; break;
    case core::FetchErrorKind::tls:
      problem.kind = Kind::tls;
      problem.message = fetch.error->second;
      break;
    default:
      problem.kind = fetch.error->second.empty() ? Kind::no_response : Kind::error;
      problem.message = fetch.error->second;
      break;
  }
  return problem;
}

std::string start_problem_text(const core::StartProblem& problem, std::string_view robots_way_out) {
  using Kind = core::StartProblemKind;
  switch (problem.kind) {
    case Kind::robots:
      return "robots.txt of " + core::start_problem_address(problem) + " disallows the start URL. To crawl it anyway, " +
             std::string(robots_way_out) + ".";
    case Kind::status: return "The start URL answered with status " + std::to_string(problem.status);
    case Kind::dns: return "Could not resolve host " + problem.host;
    case Kind::refused: return "Connection refused by " + core::start_problem_address(problem);
    case Kind::timeout: return "The start URL did not answer in time";
    case Kind::tls:
      return "The TLS connection to " + core::start_problem_address(problem) + " failed" +
             (problem.message.empty() ? std::string() : ": " + problem.message);
    case Kind::error:
      if (!problem.message.empty()) return problem.message;
      break;
    case Kind::no_response: break;
  }
  return "No Response";
}

core::Result<std::optional<core::StartProblem>, core::CoreError> find_start_problem(store::CrawlFile& file,
                                                                                   store::CrawlAccess& access) {
  bool answered = false;
  {
    STORE_TRY(lease, store::flushed_read(access));
    STORE_TRY(query, store::Query::prepare(lease.db(), "SELECT EXISTS(SELECT 1 FROM pages WHERE is_internal=1 AND "
                                                       "resource_type=0 AND status BETWEEN 200 AND 299)"));
    STORE_TRY(found, query.single_int());
    answered = found != 0;
  }
  std::optional<core::StartProblem> problem;
  if (!answered) {
    std::optional<core::PageRecord> start;
    STORE_CHECK(file.all_page_records([&](core::PageRecord record) {
      if (!record.is_internal || record.depth != 0u) return true;
      start = std::move(record);
      return false;
    }));
    if (start) problem = start_problem_of(*start);
  }
  return problem;
}

core::Result<std::optional<core::StartProblem>, core::CoreError> settle_start_problem(ExportCrawl& crawl,
                                                                                     store::CrawlAccess& access) {
  const std::shared_ptr<store::CrawlFile> file = crawl.file();
  STORE_TRY(stored, file->start_problem());
  auto found = find_start_problem(*file, access);
  if (!found) return core::fail(std::move(found).error());
  const std::optional<core::StartProblem>& problem = *found;
  if (stored != problem && !file->read_only()) STORE_CHECK(file->set_start_problem(problem));
  return problem;
}

}  // namespace quarnel::exporting
