// One queue item's download: the checks made once (robots rules,
// no-clobber), then up to `tries` attempts, each a GET with the mirror's
// headers, conditional headers and a Range to resume, redirects followed by
// hand, the answer sorted by status and an accepted body handed to
// save_download. A local copy moved to the part file to be continued goes
// back to its place whenever the attempt ends without writing a new body.
#include <spdlog/spdlog.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>

#include "core/async/blocking_pool.h"
#include "fetch/header_text.h"
#include "core/http/http_date.h"
#include "core/http/retry_after.h"
#include "mirror/run_state.h"
#include "mirror/util.h"

namespace quarnel::mirror {

namespace {

constexpr std::uint64_t kDrainLimit = 64 * 1024;
constexpr std::chrono::seconds kRetryAfterCap{120};
// Answers to one attempt's requests for the rest of a file that came in
// pieces (206 answers short of the total they name); each must bring bytes.
constexpr std::uint32_t kMaxPieces = 1024;

using Outcome = DownloadOutcome;

AttemptError os_error(const core::CoreError& error) {
  return AttemptError{error.message, std::nullopt, true, error.system_error};
}

bool retryable_status(std::uint16_t status) {
  switch (status) {
    case 408:
    case 425:
    case 429:
    case 500:
    case 502:
    case 503:
    case 504:
      return true;
    default:
      return false;
  }
}

std::optional<std::chrono::milliseconds> retry_after_of(const fetch::HeaderPairs& headers) {
  auto value = visible_header(headers, "retry-after");
  if (!value) return std::nullopt;
  auto wait = core::http::parse_retry_after(*value);
  if (!wait) return std::nullopt;
  return std::min<std::chrono::milliseconds>(*wait, kRetryAfterCap);
}

// "2s", "1.5s", "250ms".
std::string delay_text(std::chrono::milliseconds delay) {
  if (delay.count() % 1000 == 0) return std::to_string(delay.count() / 1000) + "s";
  if (delay.count() < 1000) return std::to_string(delay.count()) + "ms";
  char text[32];
  std::snprintf(text, sizeof text, "%.3gs", static_cast<double>(delay.count()) / 1000.0);
  return text;
}

core::async::Awaitable<void> sleep_for(std::chrono::milliseconds delay) {
  if (delay.count() <= 0) co_return;
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  timer.expires_after(delay);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

// Reads the rest of a body we do not keep, so the connection can serve the
// next request; a long one is dropped instead.
core::async::Awaitable<void> drain(fetch::StreamedResponse& response) {
  if (!response.body) co_return;
  std::uint64_t read = 0;
  while (read <= kDrainLimit) {
    fetch::BodyStream::Piece piece = co_await response.body->next();
    if (piece.end) co_return;
    read += piece.bytes.size();
  }
  response.body.reset();
}

template <class F>
core::async::Awaitable<core::Result<void, core::CoreError>> on_pool(RunState& run, F f) {
  auto done = co_await in_pool(run, std::move(f));
  if (!done) co_return core::fail(core::CoreError::io("background task failed"));
  co_return std::move(*done);
}

struct Attempt {
  LocalCopy local;
  std::string part;
  std::uint64_t offset = 0;
  std::optional<std::string> moved;  // the local copy's relative path
  // With an offset: the version the part file holds, and whether its
  // validator file lies beside it (a moved copy's comes from its record).
  std::optional<PartValidator> validator;
  bool validator_on_disk = false;
  // With an offset: the hash of the part file's bytes up to it.
  std::optional<PartHash> written;
};

// Puts a moved local copy back; errors are ignored.
core::async::Awaitable<void> restore_moved_local(RunState& run, Attempt& a) {
  if (!a.moved) co_return;
  auto back = [&folder = run.folder, part = a.part, to = *a.moved]() {
    return folder.rename(part, to);
  };
  (void)co_await on_pool(run, std::move(back));
  a.moved.reset();
}

// The part file goes, with its validator when it has one.
core::async::Awaitable<void> remove_part(RunState& run, const Attempt& a) {
  auto remove = [&folder = run.folder, part = a.part, validator = a.validator_on_disk]() {
    if (validator) (void)folder.remove_file(part_validator_path(part));
    return folder.remove_file(part);
  };
  (void)co_await on_pool(run, std::move(remove));
}

// The total size a Content-Range names ("bytes 100-199/200", "bytes */200"); none for "*".
std::optional<std::uint64_t> content_range_total(const std::optional<std::string>& range) {
  if (!range) return std::nullopt;
  const std::size_t slash = range->rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  return parse_u64_decimal(std::string_view(*range).substr(slash + 1));
}

// Without -c, a piece kept for the rest of the file goes when the attempt
// ends short of it (a saved file took it away already).
struct PieceGuard {
  RunState& run;
  const std::string& part;
  bool armed = false;
  ~PieceGuard() {
    if (!armed || run.options().continue_download) return;
    (void)run.folder.remove_file(part);
    std::lock_guard lock(run.dropped_lock);
    run.dropped_parts.push_back(part);
  }
};

}  // namespace

std::string incomplete_message(std::uint64_t have, std::uint64_t total) {
  return "incomplete partial content: " + std::to_string(have) + " of " + std::to_string(total) + " bytes";
}

std::string http_status_text(std::uint16_t status) {
  const std::string_view phrase = fetch::reason_phrase(status);
  return "HTTP " + std::to_string(status) + " " +
         (phrase.empty() ? std::string("<unknown status code>") : std::string(phrase));
}

std::string describe_request_error(const fetch::SendError& error) {
  if (error.kind == fetch::FetchErrorKind::timeout) return "timeout: " + error.message;
  return error.message;
}

AttemptError request_error(const fetch::SendError& error, bool retry) {
  AttemptError failed{describe_request_error(error), std::nullopt, retry};
  switch (error.kind) {
    case fetch::FetchErrorKind::dns: failed.cause = FailureCause::host_not_found; break;
    case fetch::FetchErrorKind::connection_refused: failed.cause = FailureCause::refused; break;
    case fetch::FetchErrorKind::timeout: failed.cause = FailureCause::timed_out; break;
    case fetch::FetchErrorKind::tls: failed.cause = FailureCause::tls; break;
    default: break;
  }
  return failed;
}

FailureRecord failure_record(const std::string& url, const DownloadOutcome& outcome) {
  FailureRecord record{url, outcome.message};
  if (outcome.cause != FailureCause::other) record.cause = std::string(failure_cause_code(outcome.cause));
  if (outcome.cause == FailureCause::http_status && outcome.status != 0) record.status = outcome.status;
  record.system_error = core::portable_error_number(outcome.system_error);
  record.content_saved = outcome.content_saved;
  return record;
}

std::optional<std::string> strip_bytes_unit(const std::optional<std::string>& value) {
  if (!value || value->size() <= 6 || !value->starts_with("bytes ")) return std::nullopt;
  return value->substr(6);
}

std::optional<ContentRange> parse_content_range(const std::optional<std::string>& value) {
  const auto rest = strip_bytes_unit(value);
  if (!rest) return std::nullopt;
  const std::string_view text = *rest;
  const std::size_t dash = text.find('-');
  const std::size_t slash = text.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
  const auto first = parse_u64_decimal(text.substr(0, dash));
  const auto last = parse_u64_decimal(text.substr(dash + 1, slash - dash - 1));
  if (!first || !last || *first > *last) return std::nullopt;
  ContentRange out{*first, *last, std::nullopt};
  const std::string_view total = text.substr(slash + 1);
  if (total == "*") return out;
  out.total = parse_u64_decimal(total);
  if (!out.total || *last >= *out.total) return std::nullopt;
  return out;
}

std::optional<std::uint64_t> parse_u64_decimal(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::uint64_t> exact_body_length(const fetch::HeaderPairs& headers) {
  if (fetch::header_value(headers, "transfer-encoding")) return std::nullopt;
  auto length = fetch::header_value(headers, "content-length");
  if (!length) return std::nullopt;
  std::string_view text = fetch::trim_http_space(*length);
  if (text.empty() || text.front() == '+') return std::nullopt;
  return parse_u64_decimal(text);
}

bool is_local_copy_current(const core::fs::ConfinedFolder& folder, const std::string& path,
                           const std::optional<FileEntry>& entry,
                           const std::optional<std::string>& etag,
                           const std::optional<std::string>& last_modified,
                           std::optional<std::uint64_t> exact_length) {
  auto status = folder.status(path);
  if (!status || !*status || !(*status)->regular) return false;
  if (entry) {
    if (entry->etag && etag && *entry->etag == *etag) return true;
    if (!entry->last_modified || !last_modified) return false;
    bool same = *entry->last_modified == *last_modified;
    if (!same) {
      auto a = core::http::parse_http_date(*entry->last_modified);
      auto b = core::http::parse_http_date(*last_modified);
      same = a && b && *a == *b;
    }
    if (!same) return false;
    if (!exact_length || !entry->remote_size) return true;
    return *entry->remote_size == *exact_length;
  }
  if (!last_modified) return false;
  auto remote = core::http::parse_http_date(*last_modified);
  if (!remote) return false;
  if ((*status)->modified < *remote) return false;
  return !exact_length || (*status)->size == *exact_length;
}

namespace {

// The part file cut to its first `size` bytes; false when it cannot be.
bool cut_part_file(const core::fs::ConfinedFolder& folder, const std::string& part, std::uint64_t size) {
  auto opened = folder.open_file(part, O_WRONLY);
  return opened && ::ftruncate(opened->get(), static_cast<off_t>(size)) == 0;
}

// Step 2 of an attempt: the local copy, the part file and the resume offset.
core::async::Awaitable<std::variant<Attempt, AttemptError>> prepare_attempt(RunState& run,
                                                                            const core::Url& url,
                                                                            bool resume_allowed) {
  const MirrorOptions& o = run.options();
  Attempt a;
  // A file nobody recorded (saved after the last state save of a stopped
  // run, or by another program) is whole under its name, as every saved
  // file is: time-stamping asks about it by its modification time, which
  // is the server's when it gave one.
  if (o.timestamping || o.continue_download) a.local = find_local_copy(run, url);
  a.part = part_file_path(url);
  if (!o.continue_download || !resume_allowed) co_return a;
  struct Prepared {
    std::uint64_t offset = 0;
    bool moved = false;
    std::optional<PartValidator> validator;
    bool validator_on_disk = false;
    std::optional<PartHash> written;
    std::optional<core::CoreError> error;
  };
  // A recorded copy is the version its record names, continued only when
  // that proves a version (a strong entity tag: the record keeps no Date);
  // a copy found only is of a version nothing tells, and comes whole.
  std::optional<PartValidator> local_validator;
  if (a.local.entry) {
    local_validator =
        PartValidator{a.local.entry->etag, a.local.entry->last_modified, a.local.entry->remote_size, std::nullopt};
  }
  if (local_validator && !if_range_value(*local_validator)) local_validator.reset();
  auto look = [&folder = run.folder, part = a.part, local_validator,
               local = local_validator ? a.local.path : std::string()]() mutable {
    Prepared p;
    auto part_status = folder.status(part);
    if (part_status && *part_status && (*part_status)->regular) {
      // Without a validator that proves its version (none, or a weak one)
      // the part file is fetched afresh, over what it holds. Bytes past
      // what its validator vouches for go, and the rest is asked for.
      std::optional<PartDescription> described = read_part_validator(folder, part);
      p.validator_on_disk = described.has_value();
      if (described && if_range_value(described->version) &&
          (described->known_bytes == (*part_status)->size || cut_part_file(folder, part, described->known_bytes))) {
        p.offset = described->known_bytes;
        p.validator = std::move(described->version);
        p.written = std::move(described->written);
      }
      return p;
    }
    if (local.empty()) return p;
    auto local_status = folder.status(local);
    if (!local_status || !*local_status || !(*local_status)->regular ||
        (*local_status)->size == 0) {
      return p;
    }
    if (auto made = folder.create_parent_folders(part); !made) {
      p.error = made.error();
      return p;
    }
    if (auto renamed = folder.rename(local, part); !renamed) {
      p.error = renamed.error();
      return p;
    }
    p.offset = (*local_status)->size;
    p.moved = true;
    p.validator = std::move(local_validator);
    // Read once, so that what is added to it is hashed with it.
    if (auto opened = folder.open_file(part, O_RDONLY)) p.written = hash_open_file(opened->get(), p.offset);
    return p;
  };
  auto prepared = co_await in_pool(run, std::move(look));
  if (!prepared) co_return AttemptError{"background task failed", std::nullopt, true};
  if (prepared->error) co_return os_error(*prepared->error);
  a.offset = prepared->offset;
  if (prepared->moved) a.moved = a.local.path;
  a.validator = std::move(prepared->validator);
  a.validator_on_disk = prepared->validator_on_disk;
  a.written = std::move(prepared->written);
  co_return a;
}

core::async::Awaitable<AttemptResult> attempt_download(RunState& run, const Item& item,
                                                       const core::Url& url, bool& resume_allowed) {
  const MirrorOptions& o = run.options();
  co_await run.pacer.wait_turn();
  auto prepared = co_await prepare_attempt(run, url, resume_allowed);
  if (auto* error = std::get_if<AttemptError>(&prepared)) co_return *error;
  Attempt a = std::move(std::get<Attempt>(prepared));
  const bool has_local = a.local.kind != LocalCopy::Kind::none;

  core::Url current = url;
  std::uint32_t redirects = 0;
  bool traversal_only = item.traversal_only;
  // Answers that came as pieces of the file so far, and the guard of the
  // part file that holds them.
  std::uint32_t pieces = 0;
  PieceGuard piece_guard{run, a.part};
  for (;;) {
    fetch::TransportRequest request = build_mirror_request(run, current, item);
    // The rest of a piece is asked for as such: the local copy's
    // conditions were answered by the piece already.
    if (o.timestamping && has_local && pieces == 0) {
      std::optional<std::string> since;
      if (a.local.entry && a.local.entry->last_modified) {
        since = a.local.entry->last_modified;
      } else {
        auto status = run.folder.status(a.local.path);
        if (status && *status) since = format_http_date((*status)->modified);
      }
      if (since) request.header_lines.push_back("If-Modified-Since: " + *since);
      if (a.local.entry && a.local.entry->etag) {
        request.header_lines.push_back("If-None-Match: " + *a.local.entry->etag);
      }
    }
    if (a.offset > 0) {
      request.header_lines.push_back("Range: bytes=" + std::to_string(a.offset) + "-");
      // The rest of the version the part file holds, or the whole file
      // (200) when it changed.
      request.header_lines.push_back("If-Range: " + *if_range_value(*a.validator));
    }
    fetch::StreamedResponse response = co_await run.transport->open(std::move(request));
    if (!response.body) {
      co_await restore_moved_local(run, a);
      const fetch::SendError failure =
          response.head.failure.value_or(fetch::SendError{fetch::FetchErrorKind::other, "no response", true});
      // An answer refused for its size would come again the same.
      co_return request_error(failure, failure.kind != fetch::FetchErrorKind::too_large);
    }
    const fetch::HeaderPairs& headers = response.head.raw_headers;
    run.engine.client->store_cookies(headers, current);
    const std::uint16_t status = response.head.status;
    std::optional<std::string> location;
    if (status >= 300 && status <= 399) location = visible_header(headers, "location");

    if (location) {
      co_await drain(response);
      if (!o.follow_redirects) {
        co_await restore_moved_local(run, a);
        co_return Outcome::skipped("redirect to " + *location + " not followed", FailureCause::redirect_not_followed);
      }
      if (++redirects > o.max_redirects) {
        co_await restore_moved_local(run, a);
        co_return AttemptError{"too many redirects", std::nullopt, false}.because(FailureCause::too_many_redirects);
      }
      auto target = core::Url::parse(*location, current);
      if (!target) {
        co_await restore_moved_local(run, a);
        co_return AttemptError{"invalid redirect location " + *location, std::nullopt, false};
      }
      const std::string target_key = url_key(*target);
      {
        std::lock_guard lock(run.lock);
        run.state.put_redirect(url_key(current), target_key);
      }
      if (item.seed) run.engine.filter.add_root(*target);
      const LinkDecision verdict = run.engine.filter.check_link(*target, item.requisite, item.seed, false);
      if (verdict.kind == LinkDecision::Kind::skip) {
        co_await restore_moved_local(run, a);
        co_return Outcome::skipped("redirect target " + std::string(target->href()) + ": " +
                                       std::string(verdict.reason),
                                   FailureCause::redirect_refused);
      }
      if (verdict.kind == LinkDecision::Kind::traversal_only) traversal_only = true;
      if (o.robots && !item.seed) {
        const RobotsCheck robots = co_await load_robots(run, *target);
        if (!robots.allowed) {
          co_await restore_moved_local(run, a);
          std::string reason = "redirect target " + std::string(target->href()) + ": " + robots.reason;
          co_return robots.failed ? Outcome::failed(std::move(reason), FailureCause::robots_unreadable)
                                  : Outcome::skipped(std::move(reason));
        }
      }
      bool fresh = false;
      {
        std::lock_guard lock(run.lock);
        fresh = run.state.insert_seen(target_key);
      }
      if (!fresh) {
        co_await restore_moved_local(run, a);
        co_return Outcome::skipped("redirect target " + std::string(target->href()) +
                                   " already handled");
      }
      current = std::move(*target);
      co_await run.pacer.wait_turn();
      continue;
    }

    const std::optional<std::string> content_type = visible_header(headers, "content-type");
    const std::optional<std::string> etag = visible_header(headers, "etag");
    const std::optional<std::string> last_modified = visible_header(headers, "last-modified");
    const std::optional<std::string> date = visible_header(headers, "date");
    const std::optional<std::uint64_t> exact = exact_body_length(headers);

    if (status == 416 && a.offset > 0) {
      co_await drain(response);
      if (!a.moved) {
        piece_guard.armed = false;
        co_await remove_part(run, a);
        co_return AttemptError{"range not satisfiable", std::chrono::milliseconds(0), true};
      }
      co_await restore_moved_local(run, a);
      // Nothing past the copy's end: it is the server's whole file when the
      // answer proves its version and names no other size.
      const std::optional<std::uint64_t> total = content_range_total(visible_header(headers, "content-range"));
      if (is_part_version(*a.validator, PartValidator{etag, last_modified, total, date}) &&
          (!total || *total == a.offset)) {
        co_await record_file_and_queue_links(run, item, url, a.local.path, a.local.entry, a.local.file_kind);
        co_return Outcome::unchanged("file already fully retrieved");
      }
      a.offset = 0;
      a.validator.reset();
      co_await run.pacer.wait_turn();
      continue;
    }
    if (status == 304) {
      co_await drain(response);
      co_await restore_moved_local(run, a);
      if (!has_local) co_return AttemptError{"unexpected 304 Not Modified", std::nullopt, false};
      co_await record_file_and_queue_links(run, item, url, a.local.path, a.local.entry, a.local.file_kind);
      co_return Outcome::unchanged("not modified (304)");
    }
    if (status >= 200 && status <= 299) {
      if (o.timestamping && a.offset == 0 && has_local &&
          is_local_copy_current(run.folder, a.local.path, a.local.entry, etag, last_modified, exact)) {
        response.body.reset();
        co_await record_file_and_queue_links(run, item, url, a.local.path, a.local.entry, a.local.file_kind);
        co_return Outcome::unchanged("local copy is up to date");
      }
      if (o.max_file_size > 0 && exact && *exact > o.max_file_size) {
        response.body.reset();
        co_await restore_moved_local(run, a);
        co_return Outcome::skipped(std::to_string(*exact) + " bytes exceeds max_file_size", FailureCause::too_large);
      }
      if (status != 206 && a.offset > 0) {
        a.offset = 0;
        a.moved.reset();
      }
      std::optional<std::uint64_t> expected = exact;
      std::optional<std::uint64_t> range_total;
      if (status == 206) {
        // A piece of the file, from where the part file ends, of a file
        // whose size it names.
        const auto range = parse_content_range(visible_header(headers, "content-range"));
        if (!range || range->first != a.offset || !range->total) {
          response.body.reset();
          if (a.offset == 0) co_return AttemptError{"bad Content-Range", std::nullopt, true};
          piece_guard.armed = false;
          // The part file of a moved copy is the complete earlier download:
          // it goes back rather than being lost, and the retry starts afresh.
          if (a.moved) {
            co_await restore_moved_local(run, a);
          } else {
            co_await remove_part(run, a);
          }
          resume_allowed = false;
          co_return AttemptError{"bad Content-Range on resume", std::chrono::milliseconds(0), true};
        }
        // A server that ignores If-Range sends the rest of whatever it has
        // now, and one that names no validator proves nothing: the part
        // file is not joined to it but fetched whole instead.
        if (a.offset > 0 && !is_part_version(*a.validator, PartValidator{etag, last_modified, range->total, date})) {
          response.body.reset();
          piece_guard.armed = false;
          if (a.moved) {
            co_await restore_moved_local(run, a);
          } else {
            co_await remove_part(run, a);
          }
          a.offset = 0;
          a.validator.reset();
          a.validator_on_disk = false;
          co_await run.pacer.wait_turn();
          continue;
        }
        expected = range_total = range->total;
      }
      // The version the part file is to hold: the one continued, else this answer's.
      const PartValidator version =
          a.offset > 0 ? *a.validator : PartValidator{etag, last_modified, expected, date};
      SaveInput input{item,     current,         response,     content_type,         etag,
                      last_modified, status,     a.offset,     expected,             traversal_only,
                      false,    a.validator_on_disk, range_total, version, a.offset > 0 ? a.written : std::nullopt};
      SaveResult saved = co_await save_download(run, std::move(input));
      if (auto* piece = std::get_if<PartialAnswer>(&saved)) {
        // The part file holds the file up to `next`, of a proven version:
        // the rest is asked for.
        a.moved.reset();
        a.offset = piece->next;
        a.validator = version;
        a.validator_on_disk = o.continue_download;
        a.written = std::move(piece->written);
        a.part = part_file_path(current);
        piece_guard.armed = true;
        if (++pieces >= kMaxPieces) {
          co_return AttemptError{incomplete_message(piece->next, *range_total) + " after " +
                                     std::to_string(pieces) + " requests",
                                 std::nullopt, true}
              .because(FailureCause::incomplete);
        }
        co_await run.pacer.wait_turn();
        continue;
      }
      piece_guard.armed = false;
      if (auto* error = std::get_if<AttemptError>(&saved)) co_return std::move(*error);
      co_return std::get<DownloadOutcome>(std::move(saved));
    }

    co_await restore_moved_local(run, a);
    const std::string message = http_status_text(status);
    const bool retry = retryable_status(status);
    if (o.content_on_error) {
      SaveInput input{item,  current, response, content_type,     etag,         last_modified, status, 0,
                      exact, traversal_only, true, a.validator_on_disk, std::nullopt, std::nullopt};
      SaveResult saved = co_await save_download(run, std::move(input));
      if (auto* error = std::get_if<AttemptError>(&saved)) co_return std::move(*error);
      co_return Outcome::failed_content_saved(message + " (content saved)", status);
    }
    co_await drain(response);
    co_return AttemptError{message, retry ? retry_after_of(headers) : std::nullopt, retry}.because(
        FailureCause::http_status, status);
  }
}

}  // namespace

core::async::Awaitable<DownloadOutcome> download_file(RunState& run, const Item& item) {
  const MirrorOptions& o = run.options();
  auto parsed = core::Url::parse(item.url);
  if (!parsed) co_return Outcome::failed("invalid URL");
  const core::Url& url = *parsed;
  if (o.robots && !(item.seed && !o.recursive && !o.page_requisites)) {
    const RobotsCheck robots = co_await load_robots(run, url);
    if (!robots.allowed) {
      co_return robots.failed ? Outcome::failed(robots.reason, FailureCause::robots_unreadable)
                              : Outcome::skipped(robots.reason, FailureCause::robots_disallowed);
    }
  }
  if (o.no_clobber) {
    LocalCopy copy = find_local_copy(run, url);
    if (copy.kind != LocalCopy::Kind::none) {
      co_await record_file_and_queue_links(run, item, url, copy.path, copy.entry, copy.file_kind);
      co_return Outcome::unchanged("file already exists (no-clobber)");
    }
  }
  bool resume_allowed = true;
  for (std::uint32_t attempt = 1;; ++attempt) {
    if (run.cancel->is_cancelled() || run.output_failed()) co_return Outcome::cancelled();
    AttemptResult result = co_await attempt_download(run, item, url, resume_allowed);
    if (auto* outcome = std::get_if<DownloadOutcome>(&result)) co_return std::move(*outcome);
    AttemptError error = std::move(std::get<AttemptError>(result));
    if (ends_the_run(error.system_error)) {
      // Not this file's fault: the run ends, and the item waits in the
      // queue for the next one.
      run.fail_output(core::CoreError::io(error.message, error.system_error));
      co_return Outcome::cancelled();
    }
    const bool again = (o.tries == 0 || attempt < o.tries) && error.retryable;
    if (!again) co_return Outcome::failed(std::move(error));
    std::chrono::milliseconds delay;
    if (error.retry_after) {
      delay = *error.retry_after;
    } else {
      const double cap = std::max(o.waitretry, 0.0);
      delay = std::chrono::milliseconds(
          static_cast<std::int64_t>(std::llround(std::min(static_cast<double>(attempt), cap) * 1000.0)));
    }
    spdlog::debug("retrying {} after {}: {}", item.url, delay_text(delay), error.message);
    const FailureRecord why = failure_record(item.url, Outcome::failed(AttemptError(error)));
    run.sink.emit(event::Retrying{item.url, attempt, o.tries, delay, error.message, why.cause, why.status,
                                  why.system_error});
    co_await sleep_for(delay);
    if (run.cancel->is_cancelled() || run.output_failed()) co_return Outcome::cancelled();
  }
}

}  // namespace quarnel::mirror
