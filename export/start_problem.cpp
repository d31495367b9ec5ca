#include "export/start_problem.h"

#include <tuple>
#include <unordered_set>

#include "core/robots/robots_answer.h"
#include "core/url/url.h"
#include "store/query_support.h"

namespace quarnel::exporting {

namespace {

using ProblemResult = core::Result<std::optional<core::StartProblem>, core::CoreError>;

// As many redirects as a browser follows before it gives up.
constexpr int kMaxRedirects = 20;

// The host and the port a URL names (0 for its scheme's own).
std::pair<std::string, std::uint16_t> host_of(std::string_view url) {
  auto parsed = core::Url::parse(url);
  if (!parsed || !parsed->has_host()) return {};
  return {std::string(parsed->hostname()), parsed->port_number().value_or(0)};
}

bool is_redirect_status(std::uint16_t status) { return status >= 300 && status <= 399; }

core::StartProblem problem_at(core::StartProblemKind kind, const std::string& url) {
  core::StartProblem problem;
  problem.kind = kind;
  std::tie(problem.host, problem.port) = host_of(url);
  problem.redirect_to = url;
  return problem;
}

// The target of the redirect link the crawl stored for `url`, if any.
core::Result<std::optional<std::string>, core::CoreError> redirect_target(store::CrawlAccess& access,
                                                                        const std::string& url) {
  STORE_TRY(lease, store::flushed_read(access));
  STORE_TRY(query, store::Query::prepare(lease.db(),
                                         "SELECT t.url FROM links l JOIN urls f ON f.id=l.from_id "
                                         "JOIN urls t ON t.id=l.to_id WHERE f.url=?1 AND l.kind=?2 LIMIT 1"));
  query.bind_text(1, url).bind_int(2, core::link_kind_number(core::LinkKind::redirect));
  STORE_TRY(row, query.step());
  std::optional<std::string> target;
  if (row) target = query.text(0);
  STORE_CHECK_ROW(query);
  return target;
}

// Whether the crawl queued `url` (it is waiting, or was cut by a limit).
core::Result<bool, core::CoreError> in_frontier(store::CrawlAccess& access, const std::string& url) {
  STORE_TRY(lease, store::flushed_read(access));
  STORE_TRY(query, store::Query::prepare(lease.db(), "SELECT EXISTS(SELECT 1 FROM frontier f JOIN urls u ON "
                                                     "u.id=f.url_id WHERE u.url=?1)"));
  query.bind_text(1, url);
  STORE_TRY(found, query.single_int());
  return found != 0;
}

// The start URL's problem, its redirects followed through the crawl's own
// records: the URL that failed, a redirect the crawl did not follow because
// it leaves its scope, or a loop. None while a target waits in the frontier.
ProblemResult problem_through_redirects(store::CrawlFile& file, store::CrawlAccess& access,
                                        const core::PageRecord& start) {
  std::unordered_set<std::string> seen{start.url};
  core::PageRecord current = start;
  std::string reached;  // empty while the start URL itself is judged
  for (int hop = 0;; ++hop) {
    if (auto problem = start_problem_of(current)) {
      problem->redirect_to = reached;
      return problem;
    }
    // A URL off the site is recorded but never followed: the crawl ends there.
    if (!reached.empty() && !current.is_internal) {
      return std::optional(problem_at(core::StartProblemKind::outside_scope, reached));
    }
    if (!is_redirect_status(current.fetch.status)) return std::optional<core::StartProblem>();
    STORE_TRY(target, redirect_target(access, current.url));
    if (!target) {
      // A redirect without a usable Location: its status is the answer.
      core::StartProblem problem = problem_at(core::StartProblemKind::status, current.url);
      problem.status = current.fetch.status;
      if (reached.empty()) problem.redirect_to.clear();
      return std::optional(std::move(problem));
    }
    // Named by the last URL reached: it leads back (or on past the limit).
    if (!seen.insert(*target).second || hop == kMaxRedirects) {
      return std::optional(problem_at(core::StartProblemKind::redirect_loop, reached.empty() ? *target : reached));
    }
    STORE_TRY(record, file.page_record(*target));
    if (!record) {
      STORE_TRY(queued, in_frontier(access, *target));
      if (queued) return std::optional<core::StartProblem>();
      return std::optional(problem_at(core::StartProblemKind::outside_scope, *target));
    }
    reached = *target;
    current = std::move(*record);
  }
}

// "The start URL redirects to {url}" and what came of it.
std::string redirect_problem_text(const core::StartProblem& problem, std::string_view robots_way_out) {
  using Kind = core::StartProblemKind;
  const std::string redirects = "The start URL redirects to " + problem.redirect_to;
  switch (problem.kind) {
    case Kind::robots:
      if (problem.status != 0) break;
      return redirects + ", which robots.txt of " + core::start_problem_address(problem) +
             " disallows. To crawl it anyway, " + std::string(robots_way_out) + ".";
    case Kind::status: return redirects + ", which answered with status " + std::to_string(problem.status);
    case Kind::timeout: return redirects + ", which did not answer in time";
    case Kind::outside_scope: return redirects + ", which is outside the crawl's scope";
    case Kind::redirect_loop: return redirects + ", which leads into a redirect loop";
    default: break;
  }
  core::StartProblem own = problem;
  own.redirect_to.clear();
  return redirects + ": " + start_problem_text(own, robots_way_out);
}

}  // namespace

std::optional<core::StartProblem> start_problem_of(const core::PageRecord& start) {
  using Kind = core::StartProblemKind;
  const core::FetchResult& fetch = start.fetch;
  core::StartProblem problem;
  std::tie(problem.host, problem.port) = host_of(start.url);
  // A URL whose robots.txt gave no answer is refused as RFC 9309 asks, but
  // what stopped it is that failure (a host that does not resolve, a port
  // that refuses), which its record carries and which names the way out.
  // One whose robots.txt answered with a server error (or broke off) is
  // unreachable, its record naming that answer: the reason says it, and the
  // way out.
  if (fetch.status == 0 && fetch.error) {
    if (const auto answer = core::robots::robots_refusal_of(fetch.error->second)) {
      problem.kind = Kind::robots;
      problem.status = answer->status;
      return problem;
    }
  }
  const bool unanswered = fetch.error && fetch.error->first != core::FetchErrorKind::blocked_by_robots;
  const bool robots =
      !unanswered && (start.blocked_by_robots ||
                      (fetch.error && fetch.error->first == core::FetchErrorKind::blocked_by_robots));
  if (robots) {
    problem.kind = Kind::robots;
    // Its answer, not its rules, kept the site out: the reason says which.
    if (fetch.error) {
      if (const auto answer = core::robots::robots_refusal_of(fetch.error->second)) problem.status = answer->status;
    }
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
  if (!problem.redirect_to.empty()) return redirect_problem_text(problem, robots_way_out);
  switch (problem.kind) {
    case Kind::robots:
      if (problem.status != 0) {
        // Not its rules: an answer that leaves them unknown.
        const std::string answer = problem.status >= 500 ? "answered with status " + std::to_string(problem.status)
                                                         : std::string("broke off before its end");
        return "robots.txt of " + core::start_problem_address(problem) + " " + answer +
               ": its rules are unknown, so nothing of the site is crawled. To crawl it anyway, " +
               std::string(robots_way_out) + ".";
      }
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
    case Kind::no_response:
    // Only ever with the URL the redirects led to; read from a damaged file
    // without it, these say no more than that.
    case Kind::outside_scope:
    case Kind::redirect_loop: break;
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
    if (start) {
      auto found = problem_through_redirects(file, access, *start);
      if (!found) return core::fail(std::move(found).error());
      problem = std::move(*found);
    }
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
