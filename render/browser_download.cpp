/*
 * Downloads the pinned Chromium archive, checks it and hands it to the installer, resuming a
 * partial file where it can. ensure_installed is the coroutine that drives the steps; file and
 * network work goes to the blocking pool through run_attempt, which runs one Transfer and hashes
 * the result. The partial file on disk is the state shared between attempts, and between calls:
 * its size decides where the next request starts. Network trouble leaves it in place for resuming,
 * while contents found to be wrong cause its removal. Digests are checked before anything is
 * unpacked.
 */
#include "render/browser_download.h"

#include <curl/curl.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cstdio>
#include <memory>
#include <system_error>

#include "core/async/blocking_pool.h"
#include "core/config/crawl_config.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "fetch/header_text.h"
#include "fetch/response_headers.h"
#include "render/base64.h"
#include "render/digest.h"
#include "render/render_log.h"

namespace asio = boost::asio;
namespace fs = std::filesystem;

namespace quarnel::render {

std::string_view install_phase_name(InstallPhase phase) {
  // The enumerator's value is the index, so the names table must keep the order of InstallPhase.
  return core::json::JsonEnum<InstallPhase>::names[static_cast<std::size_t>(phase)];
}

core::Result<DownloadClient, RenderError> build_download_client(const ChromiumManager& manager) {
  DownloadClient client;
  client.user_agent = "Quarnel/" + std::string(core::program_version());
  if (manager.proxy) {
    // curl itself reads the proxy only when a transfer starts; parse it now
    // so that a proxy it cannot use fails before any attempt.
    CURLU* url = curl_url();
    // The guess flag lets a proxy given as a bare host and port pass; curl then picks a scheme
    // from the host name, HTTP by default.
    const CURLUcode parsed = curl_url_set(url, CURLUPART_URL, manager.proxy->c_str(), CURLU_GUESS_SCHEME);
    char* scheme = nullptr;
    std::string scheme_text;
    if (parsed == CURLUE_OK && curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
      // curl allocates the scheme text, so it is copied and then released with curl_free.
      scheme_text = scheme;
      curl_free(scheme);
    }
    curl_url_cleanup(url);
    if (parsed != CURLUE_OK) return core::fail(RenderError::download(curl_url_strerror(parsed)));
    static constexpr std::string_view kSchemes[] = {"http",   "https",  "socks4",
                                                    "socks4a", "socks5", "socks5h"};
    // curl can parse addresses whose scheme is no proxy protocol, such as ftp. Those are refused
    // here, as is an address whose scheme could not be read, since scheme_text is then empty.
    if (std::find(std::begin(kSchemes), std::end(kSchemes), scheme_text) == std::end(kSchemes)) {
      return core::fail(RenderError::download("unsupported proxy scheme " + scheme_text));
    }
    client.proxy = manager.proxy;
  }
  return client;
}

std::string browser_download_url(Platform platform, std::string_view version, std::string_view base_url) {
  while (!base_url.empty() && base_url.back() == '/') base_url.remove_suffix(1);
  // With trailing slashes gone from the base, "base//" and "base" both give
  // "base/version/platform/file", without an empty path segment.
  const std::string_view name = platform_path_name(platform);
  return std::string(base_url) + "/" + std::string(version) + "/" + std::string(name) + "/" +
         archive_file_name(platform);
}

namespace {

// An ordinary unsigned decimal: an optional "+", digits only, no overflow.
std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Covers a lone "+" as well as empty text, which would otherwise come out as 0.
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (!core::text::is_ascii_digit(c)) return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying. With 1844674407370955161 so far, a next digit of 5
    // gives exactly UINT64_MAX and passes, while 6 lowers the bound to 1844674407370955160 and
    // fails.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Accepts tab and the characters from space to "~". The loop variable is unsigned so that bytes of
// 128 and above compare as large numbers and are rejected.
bool is_visible_ascii(std::string_view text) {
  for (unsigned char c : text) {
    if ((c < 32 && c != '\t') || c > 126) return false;
  }
  return true;
}

}  // namespace

std::optional<ContentRange> parse_content_range(std::string_view value) {
  std::string_view text = core::text::trim_white_space(value);
  if (!text.starts_with("bytes")) return std::nullopt;
  text = core::text::trim_white_space(text.substr(5));
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view range = text.substr(0, slash);
  const std::string_view total = core::text::trim_white_space(text.substr(slash + 1));
  const std::size_t dash = range.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto first = parse_unsigned(core::text::trim_white_space(range.substr(0, dash)));
  const auto last = parse_unsigned(core::text::trim_white_space(range.substr(dash + 1)));
  if (!first || !last) return std::nullopt;
  ContentRange out{*first, *last, std::nullopt};
  if (total != "*") {
    auto length = parse_unsigned(total);
    if (!length) return std::nullopt;
    out.total = *length;
  }
  return out;
}

// Finds the first "md5=" entry among the header's values, each of which may be a comma-separated
// list, and converts it from Base64 to hex so it can be compared with hash_file's digest. For
// instance "md5=AAEC" becomes "000102". None means there is nothing to compare with: no such
// entry, or one that can't be read.
std::optional<std::string> server_md5_from_header(
    const std::vector<std::pair<std::string, std::string>>& headers) {
  for (const std::string& value : fetch::header_values(headers, "x-goog-hash")) {
    if (!is_visible_ascii(value)) return std::nullopt;
    std::string_view rest = value;
    for (;;) {
      // Splitting at commas can't cut a digest in two, since the comma is not in the Base64
      // alphabet.
      const std::size_t comma = rest.find(',');
      // Without a comma the count is npos, so substr takes all that remains; the loop ends after
      // that part.
      const std::string_view part = core::text::trim_white_space(rest.substr(0, comma));
      if (part.starts_with("md5=")) {
        auto decoded = base64_decode(part.substr(4));
        if (!decoded) return std::nullopt;
        return to_hex(*decoded);
      }
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return std::nullopt;
}

core::Result<void, RenderError> check_digest(const ChromiumManager& manager, std::uint64_t size,
                                             std::string_view md5, std::string_view sha256) {
  // The optional size and MD5 are compared first, so a truncated archive is reported as a size
  // mismatch rather than as a differing digest. Hex digests are compared without regard to case.
  if (manager.expected_size && *manager.expected_size != size) {
    return core::fail(RenderError::integrity("size", std::to_string(*manager.expected_size),
                                             std::to_string(size)));
  }
  if (manager.expected_md5 && !core::text::ascii_iequals(*manager.expected_md5, md5)) {
    return core::fail(RenderError::integrity("md5", *manager.expected_md5, std::string(md5)));
  }
  // The archive's SHA-256 is the one check that cannot be forged by anyone
  // who can also change the size and MD5 beside it.
  if (!manager.expected_sha256) {
    return core::fail(RenderError::integrity("sha256", "a pinned digest", std::string(sha256)));
  }
  if (!core::text::ascii_iequals(*manager.expected_sha256, sha256)) {
    return core::fail(RenderError::integrity("sha256", *manager.expected_sha256, std::string(sha256)));
  }
  return {};
}

namespace {

using Clock = std::chrono::steady_clock;
template <class T>
using Awaitable = asio::awaitable<T>;
using PathResult = core::Result<fs::path, RenderError>;

// A transfer that ended without the server's whole answer: no connection,
// no name, a timeout, or a connection that broke off.
bool no_answer(CURLcode code) {
  // These codes mark the error as unreachable. Others, such as a failed write on this side, keep
  // the plain download error, because they say nothing about whether the server can be reached.
  switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
      return true;
    default:
      return false;
  }
}

// Call it directly after the failing call; another library call in between may overwrite errno.
std::error_code last_errno() {
  return std::error_code(errno, std::generic_category());
}

// Size and digests of the whole file on disk, including bytes kept from earlier attempts, not just
// those of the last transfer.
struct Archive {
  std::uint64_t size = 0;
  std::string md5;
  std::string sha256;
};

// How one transfer ended before the body was complete.
enum class Stop : std::uint8_t { none, range_rejected, bad_status, bad_content_range, io };

// One attempt's transfer, run on the blocking pool: the request, the
// decision on the answer's head and the body written to the partial file.
struct Transfer {
  Transfer(const DownloadClient& client, const std::string& url, const fs::path& part,
           const InstallProgressFn& progress)
      : client(client), url(url), part(part), progress(progress) {}

  // These four are references, so the arguments must outlive the transfer. run_attempt keeps it as
  // a local and runs it to the end before returning.
  const DownloadClient& client;
  const std::string& url;
  const fs::path& part;
  const InstallProgressFn& progress;
  // Where the request starts, set from the partial file's size before run(). on_head puts it back
  // to 0 when the server sends the whole body instead.
  std::uint64_t offset = 0;
  // Starts as the pinned size, if there is one, and is replaced by the server's own figure when
  // the answer gives one.
  std::optional<std::uint64_t> total;

  // The callback holds this object's address, so a Transfer must stay where it was built and not
  // be copied or moved.
  fetch::ResponseHeaders head{[this](const fetch::ResponseHeaders&) { return on_head(); }};
  Stop stop = Stop::none;
  // Filled in only when stop is io; the other reasons get their error text in run().
  RenderError stop_error;
  // Null until on_head has accepted the answer, and closed by run() once curl has finished.
  std::FILE* file = nullptr;
  bool body_started = false;
  // Counts the bytes in the file, resumed ones included, so that it can be compared with total.
  std::uint64_t written = 0;
  Clock::time_point last_report;

  void report() {
    if (progress) progress({InstallPhase::Downloading, written, total});
  }

  // The answer's head is complete: decide what to do with the body.
  bool on_head() {
    const long status = head.status();
    // The server refuses the requested range, as it does when the kept file is already complete or
    // too long. With the file removed, the next attempt starts from byte 0.
    if (status == 416) {
      std::error_code ec;
      fs::remove(part, ec);
      if (ec && fs::exists(part)) {
        stop = Stop::io;
        stop_error = RenderError::io(ec, part.string());
      } else {
        stop = Stop::range_rejected;
      }
      return false;
    }
    if (status < 200 || status > 299) {
      stop = Stop::bad_status;
      return false;
    }
    if (status == 206) {
      const auto value = head.value("content-range");
      const auto range = value && is_visible_ascii(*value) ? parse_content_range(*value) : std::nullopt;
      // The body may be appended only if it starts exactly where the file ends. With 1000 bytes
      // kept, "bytes 1000-4999/5000" fits; a range starting at 0 would duplicate data, so the file
      // is dropped and the next attempt starts afresh.
      if (!range || range->first != offset) {
        std::error_code ec;
        fs::remove(part, ec);
        if (ec) {
          stop = Stop::io;
          stop_error = RenderError::io(ec, part.string());
        } else {
          stop = Stop::bad_content_range;
        }
        return false;
      }
      if (range->total) total = range->total;
      file = std::fopen(part.c_str(), "ab");
    } else {
      // A success other than 206 carries the whole body even if a range was asked for. Counting
      // restarts at 0 and "wb" empties the file, so the kept bytes are not repeated.
      offset = 0;
      if (const auto length = head.value("content-length")) {
        // An unreadable length is ignored, leaving the pinned size, if there is one, as the total.
        if (auto n = parse_unsigned(fetch::trim_http_space(*length))) total = *n;
      }
      file = std::fopen(part.c_str(), "wb");
    }
    if (!file) {
      stop = Stop::io;
      stop_error = RenderError::io(last_errno(), part.string());
      return false;
    }
    body_started = true;
    written = offset;
    report();
    last_report = Clock::now();
    return true;
  }

  // curl's write callback; self is the Transfer given as CURLOPT_WRITEDATA. Returning fewer bytes
  // than were offered makes curl abort the transfer, and stop then tells run() why.
  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    const std::size_t n = size * count;
    if (!t.file) return 0;
    if (std::fwrite(data, 1, n, t.file) != n) {
      t.stop = Stop::io;
      t.stop_error = RenderError::io(last_errno(), t.part.string());
      return 0;
    }
    t.written += n;
    const auto now = Clock::now();
    // Limits progress calls to about ten a second however small the chunks are. The last chunks
    // may go unreported here, so run() reports once more at the end.
    if (now - t.last_report >= std::chrono::milliseconds(100)) {
      t.report();
      t.last_report = now;
    }
    return n;
  }

  // The transfer's outcome, or the server's md5 (possibly none) on success.
  core::Result<std::optional<std::string>, RenderError> run() {
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return core::fail(RenderError::download("could not create an HTTP handle"));
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_USERAGENT, client.user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(client.connect_timeout.count() * 1000));
    // Together with the next option this gives up when the speed stays below one byte a second for
    // the read timeout. A slow download that keeps moving is not cut off, however long it takes.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(client.read_timeout.count()));
    // Keeps curl from using signals for timeouts, which would be unsafe on a pool thread.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // An empty string turns proxies off altogether; leaving the option unset would let curl take
    // one from the environment.
    curl_easy_setopt(h, CURLOPT_PROXY, client.proxy ? client.proxy->c_str() : "");
    head.attach(h);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    char error_text[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    // curl doesn't copy this list, so it has to stay alive until the transfer has run.
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> request_headers(nullptr, &curl_slist_free_all);
    if (offset > 0) {
      const std::string range = "Range: bytes=" + std::to_string(offset) + "-";
      request_headers.reset(curl_slist_append(nullptr, range.c_str()));
      curl_easy_setopt(h, CURLOPT_HTTPHEADER, request_headers.get());
    }
    const CURLcode code = curl_easy_perform(h);
    // Buffered bytes may only reach the disk here, so a full disk can show up this late. The error
    // is read before fclose can change errno.
    const bool closed_ok = !file || std::fflush(file) == 0;
    const std::error_code flush_error = closed_ok ? std::error_code() : last_errno();
    // fclose runs even after a failed flush, so the handle is not leaked; its own error is
    // returned only if the flush had succeeded. The file is closed before run_attempt hashes it.
    if (file && std::fclose(file) != 0 && closed_ok) {
      file = nullptr;
      return core::fail(RenderError::io(last_errno(), part.string()));
    }
    file = nullptr;

    // stop is looked at before curl's code, because a transfer ended from this side would
    // otherwise be reported as a vague curl write error.
    switch (stop) {
      case Stop::none: break;
      case Stop::io: return core::fail(stop_error);
      case Stop::range_rejected:
        return core::fail(RenderError::download("partial download rejected by server; restarting"));
      case Stop::bad_status: {
        const long status = head.status();
        const auto code16 = static_cast<std::uint16_t>(status);
        RenderError failed = RenderError::download(url + ": HTTP " + std::to_string(status) + " " +
                                                   std::string(fetch::reason_phrase(code16)));
        // Cause and status are stored as fields too, so a caller can tell an HTTP refusal from a
        // lost connection without reading the text.
        failed.cause = RenderCause::download_status;
        failed.http_status = code16;
        return core::fail(std::move(failed));
      }
      case Stop::bad_content_range:
        return core::fail(RenderError::download("unexpected Content-Range; restarting"));
    }
    if (code != CURLE_OK) {
      // The error buffer usually has more detail than the generic text for the code, but curl may
      // leave it empty.
      RenderError failed = RenderError::download(error_text[0] ? error_text : curl_easy_strerror(code));
      if (no_answer(code)) failed.cause = RenderCause::unreachable;
      return core::fail(std::move(failed));
    }
    if (!closed_ok) return core::fail(RenderError::io(flush_error, part.string()));
    if (!body_started) {
      // A head without a body never reached on_head's end (cannot happen
      // for HTTP, but a transfer with no head must not pass as complete).
      RenderError failed = RenderError::download(url + ": no response");
      failed.cause = RenderCause::unreachable;
      return core::fail(std::move(failed));
    }
    report();
    // Catches a body that ended early without a curl error. With 4200 of 5000 bytes written, the
    // file is kept and the next attempt asks for the rest from byte 4200.
    if (total && written != *total) {
      RenderError failed = RenderError::download("connection closed after " + std::to_string(written) + " of " +
                                                 std::to_string(*total) + " bytes");
      failed.cause = RenderCause::unreachable;
      return core::fail(std::move(failed));
    }
    return server_md5_from_header(head.pairs());
  }
};

// One attempt, entirely on the blocking pool: resume decisions, transfer,
// digest and the check against the server's md5.
core::Result<Archive, RenderError> run_attempt(const ChromiumManager& manager, const DownloadClient& client,
                                               const std::string& url, const fs::path& part,
                                               const InstallProgressFn& progress) {
  std::error_code ec;
  std::uint64_t offset = 0;
  // A file that is missing or can't be measured leaves the offset at 0, which means a full
  // download.
  if (const auto size = fs::file_size(part, ec); !ec) offset = size;
  const std::optional<std::uint64_t> total = manager.expected_size;
  // With a pinned size of 5000, a 6000-byte file can't be a prefix of the archive and is deleted;
  // one of 3000 bytes is continued from byte 3000.
  if (total && offset > *total) {
    fs::remove(part, ec);
    if (ec) return core::fail(RenderError::io(ec, part.string()));
    offset = 0;
  }
  std::optional<std::string> server_md5;
  // A file that already has the pinned size is hashed without any request. There is then no server
  // MD5 to compare, and ensure_installed's check_digest decides.
  if (!(offset > 0 && total && offset == *total)) {
    Transfer transfer(client, url, part, progress);
    transfer.offset = offset;
    transfer.total = total;
    auto done = transfer.run();
    if (!done) return core::fail(std::move(done.error()));
    server_md5 = std::move(*done);
  }
  // Hashes the complete file rather than the stream, since a resumed transfer has seen only the
  // tail.
  auto digest = hash_file(part);
  if (!digest) return core::fail(std::move(digest.error()));
  if (server_md5 && !core::text::ascii_iequals(*server_md5, digest->md5)) {
    // A wrong file must not be resumed. ensure_installed doesn't retry integrity errors, so the
    // fresh download happens on the next call.
    fs::remove(part, ec);
    return core::fail(RenderError::integrity("md5 (server)", *server_md5, digest->md5));
  }
  return Archive{digest->size, digest->md5, digest->sha256};
}

}  // namespace

// Runs the installation with the default retry timing. It is a plain function that passes on the
// other overload's awaitable, so the pool must outlive that awaitable.
Awaitable<PathResult> ensure_installed(ChromiumManager manager, InstallProgressFn progress,
                                       core::async::BlockingPool& pool) {
  return ensure_installed(std::move(manager), std::move(progress), pool, DownloadTiming{});
}

// Returns the executable's path, downloading and installing the build only if it is not there yet.
// Manager, callback and timing are taken by value so that they live in the coroutine across its
// suspensions; the pool is held by reference. The progress callback runs on pool threads while
// downloading and extracting and on the coroutine's own thread for the other phases, so it must
// not be tied to one thread.
Awaitable<PathResult> ensure_installed(ChromiumManager manager, InstallProgressFn progress,
                                       core::async::BlockingPool& pool, DownloadTiming timing) {
  auto report = [&](InstallPhase phase, std::uint64_t done = 0, std::optional<std::uint64_t> total = {}) {
    if (progress) progress({phase, done, total});
  };
  // Comes before the digest test below, so an installed build stays usable even when no digest is
  // pinned for it.
  if (is_managed_browser_installed(manager)) {
    report(InstallPhase::Done);
    co_return managed_browser_executable(manager);
  }
  report(InstallPhase::Resolving);
  // Refuse early: an archive that cannot be verified is never installed,
  // so there is no point fetching it.
  if (!manager.expected_sha256) {
    co_return core::fail(RenderError::install(
        "no SHA-256 digest is pinned for Chromium " + manager.version + " (" +
        std::string(platform_path_name(manager.platform)) + "); the download cannot be verified"));
  }
  const fs::path downloads = manager.root / "downloads";
  auto make_folder = [downloads] {
    std::error_code ec;
    fs::create_directories(downloads, ec);
    return ec;
  };
  auto folder = co_await core::async::run_blocking(pool, std::move(make_folder));
  // Two layers of failure: the outer one is the pool job itself failing, the inner one is the
  // error code from creating the folder.
  if (!folder) co_return core::fail(RenderError::other(folder.error()));
  if (*folder) co_return core::fail(RenderError::io(*folder, downloads.string()));

  const fs::path part = download_zip_path(manager);
  auto client = build_download_client(manager);
  if (!client) co_return core::fail(std::move(client.error()));
  const std::string url = browser_download_url(manager.platform, manager.version, manager.base_url);

  std::optional<Archive> archive;
  RenderError last_error = RenderError::download("no attempt made");
  // Up to four attempts, with a wait that grows by one step each time: a step of 2 seconds gives
  // pauses of 2, 4 and 6 seconds, and none before the first.
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (attempt > 0) {
      asio::steady_timer pause(co_await asio::this_coro::executor, timing.retry_step * attempt);
      co_await pause.async_wait(asio::use_awaitable);
    }
    // Captures copies, so the job on the pool thread shares no variables with the coroutine.
    auto job = [manager, client = *client, url, part, progress] {
      return run_attempt(manager, client, url, part, progress);
    };
    auto outcome = co_await core::async::run_blocking(pool, std::move(job));
    core::Result<Archive, RenderError> result = core::fail(RenderError::other(""));
    if (outcome) {
      result = std::move(*outcome);
    } else {
      result = core::fail(RenderError::other(outcome.error()));
    }
    if (result) {
      archive = std::move(*result);
      break;
    }
    const RenderError& error = result.error();
    // A digest mismatch or a disk error would hardly be cured by asking again, so these end the
    // loop at once. Other kinds are logged and retried, and the last of them is returned if no
    // attempt succeeds.
    if (error.kind == RenderErrorKind::Integrity || error.kind == RenderErrorKind::Io) {
      co_return core::fail(error);
    }
    log_event(spdlog::level::warn, kRenderTarget, "chromium download attempt failed",
              {{"attempt", std::to_string(attempt)}, {"error", error.to_string()}});
    last_error = error;
  }
  if (!archive) co_return core::fail(std::move(last_error));

  report(InstallPhase::Verifying);
  if (auto checked = check_digest(manager, archive->size, archive->md5, archive->sha256); !checked) {
    std::error_code ignored;
    // Were the rejected file kept at its full pinned size, later calls would skip the download and
    // fail on the same bytes each time. A failed removal is ignored so that the digest error is
    // the one reported.
    fs::remove(part, ignored);
    co_return core::fail(std::move(checked.error()));
  }

  auto install = [manager, part, archive = *archive, progress]() {
    return install_managed_browser(manager, part, archive.size, archive.sha256,
                                   [&progress](std::uint64_t done, std::uint64_t total) {
                                     if (progress) progress({InstallPhase::Extracting, done, total});
                                   });
  };
  auto installed = co_await core::async::run_blocking(pool, std::move(install));
  // As with the folder, the pool job's own failure is told apart from the installer's error.
  if (!installed) co_return core::fail(RenderError::install(installed.error()));
  if (!*installed) co_return core::fail(std::move(installed->error()));

  std::error_code ignored;
  // Done only after a successful install. If installing fails, the checked archive stays, and with
  // a pinned size the next call can use it without downloading again.
  fs::remove(part, ignored);
  report(InstallPhase::Done);
  co_return managed_browser_executable(manager);
}

}  // namespace quarnel::render

namespace quarnel::core::json {

// Maps the progress record to JSON under the keys phase, done and total; a key renamed here
// changes the output for its readers.
RecordDesc<render::InstallProgress> JsonRecord<render::InstallProgress>::describe() {
  using T = render::InstallProgress;
  return {"InstallProgress",
          {
              field<&T::phase>("phase"),
              field<&T::done>("done"),
              field<&T::total>("total"),
          }};
}

}  // namespace quarnel::core::json
