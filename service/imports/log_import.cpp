/*
 * Reads access logs for an open crawl, keeps the bots' requests, judges them against the crawl's
 * stored robots.txt, replaces the stored import and recomputes the log findings.
 * Service::import_logs settles the time and the permitted folder, then hands a closure to
 * run_on_open_crawl, which calls run_log_import for the blocking work. Nothing is written until
 * reading and classifying have both succeeded, so a failure or cancel before that leaves the
 * earlier import as it was. The findings are computed from stored rows and therefore have to
 * follow the write.
 */
#include "service/imports/log_import.h"

#include "analysis/logs/log_findings.h"
#include "analysis/logs/log_import.h"
#include "core/encoding/utf8.h"
#include "service/imports/bot_hit_rows.h"
#include "service/imports/crawl_work.h"
#include "service/imports/import_file.h"
#include "store/findings.h"

namespace quarnel::service {

namespace fs = std::filesystem;

namespace {

// A file name may hold bytes that are not UTF-8; these are replaced in the text. The result is for
// the summary and formats only, since it may no longer name the file; opening uses the original
// path.
std::string path_text(const fs::path& path) {
  std::string text;
  core::append_utf8_with_replacement(path.string(), text);
  return text;
}

store::DateTime to_millis(std::chrono::sys_seconds t) {
  return std::chrono::time_point_cast<std::chrono::milliseconds>(t);
}

}  // namespace

ServiceResult<std::map<std::string, std::uint64_t>> log_finding_readings(
    store::CrawlAccess& crawl) {
  auto counts = from_store_result(store::finding_counts(crawl));
  if (!counts) return core::fail(std::move(counts).error());
  std::map<std::string, std::uint64_t> readings;
  // Each id starts at 0, so a finding without a stored count still appears in the answer. Counts
  // of findings that are not about logs are passed over below.
  for (std::string_view id : kLogFindingIds) readings[std::string(id)] = 0;
  for (const auto& [id, urls] : *counts) {
    auto found = readings.find(id);
    if (found != readings.end())
      found->second = static_cast<std::uint64_t>(std::max<std::int64_t>(urls, 0));
  }
  return readings;
}

ServiceResult<LogImportResult> run_log_import(OpenCrawl& crawl, const std::vector<fs::path>& paths,
                                              LogFormat format,
                                              const std::optional<std::string>& host,
                                              const LogProgress& progress, const LogCancel& cancel,
                                              core::Timestamp imported_at, const std::vector<fs::path>& sources,
                                              std::optional<std::uint64_t> max_unpacked_bytes) {
  const core::CrawlConfig config = crawl.file->config();
  // Comes before any file is opened; the reader is given the first start URL, and front() needs
  // one to exist.
  if (config.start_urls.empty())
    return core::fail(ServiceError::invalid_input(std::string(kLogImportNeedsStartUrl)));

  auto read = analysis::parse_access_logs(paths, config.start_urls.front(), host, format,
                                          config.url_rewrite, progress, cancel, sources, max_unpacked_bytes);
  if (!read) {
    // The reader reports a cancel as an ordinary error, so the callback is asked once more to tell
    // the two apart. It must therefore keep answering true once it has done so.
    if (cancel && cancel())
      return core::fail(ServiceError::conflict(std::string(kLogImportCancelledMessage)));
    return core::fail(ServiceError::from_core(read.error()));
  }

  store::CrawlFileIo& io = *crawl.io;
  auto facts = from_store_result(io.site_facts());
  if (!facts) return core::fail(std::move(facts).error());
  std::optional<std::string> robots_txt;
  // Without site facts robots_txt stays unset, and then no hit is marked as blocked.
  if (*facts) robots_txt = (*facts)->robots_txt;

  auto hits = classify_bot_hits(std::move(read->hits), robots_txt);
  if (!hits) return core::fail(std::move(hits).error());
  std::vector<BotDay> days;
  days.reserve(read->days.size());
  for (analysis::BotDayRow& d : read->days) days.push_back({d.day, std::move(d.bot_id), d.hits});

  LogImportResult result;
  for (const auto& [file, file_format] : read->files_read) {
    result.formats.emplace_back(path_text(file),
                                std::string(analysis::log_format_name(file_format)));
  }
  LogImportSummary& summary = result.summary;
  // Cut to the milliseconds of store::DateTime, so the summary returned equals the one read back
  // later.
  summary.imported_at = std::chrono::floor<std::chrono::milliseconds>(imported_at);
  for (const fs::path& file : read->files) summary.files.push_back(path_text(file));
  summary.lines_read = read->lines_read;
  summary.lines_parsed = read->lines_parsed;
  summary.lines_unreadable = read->lines_unreadable;
  summary.bot_lines = read->bot_lines;
  summary.other_host_lines = read->other_host_lines;
  if (read->first) summary.first = to_millis(*read->first);
  if (read->last) summary.last = to_millis(*read->last);
  summary.host = read->host;
  summary.urls_capped = read->urls_capped;
  result.warnings = std::move(read->warnings);

  store::CrawlAccess& access = io.access();
  // Cancel is not asked from here on. The new import stays stored even when a step below returns
  // an error.
  auto written = from_store_result(store::replace_log_import(access, summary, *hits, days));
  if (!written) return core::fail(std::move(written).error());
  result.hits = hits->size();
  result.days = days.size();

  auto findings = from_store_result(analysis::log_findings(io, io));
  if (!findings) return core::fail(std::move(findings).error());
  auto readings = log_finding_readings(access);
  if (!readings) return core::fail(std::move(readings).error());
  result.readings = std::move(*readings);
  return result;
}

Awaitable<ServiceResult<LogImportResult>> Service::import_logs(
    std::string crawl_id, std::vector<fs::path> paths, LogFormat format,
    std::optional<std::string> host, LogProgress progress, LogCancel cancel, Caller caller,
    std::optional<std::uint64_t> max_unpacked) const {
  // Taken before the work is handed over, so a wait for the crawl does not shift the import time.
  const core::Timestamp imported_at = clock().now();
  const bool remote = caller == Caller::remote;
  const ImportScope scope =
      remote ? ImportScope::import_folder("import_logs", settings().mcp.import_dir) : ImportScope::anywhere();
  // The closure owns its paths, host and callbacks, because it runs apart from this function's own
  // statements.
  auto work = [paths = std::move(paths), format, host = std::move(host),
               progress = std::move(progress), cancel = std::move(cancel), imported_at,
               remote, scope, max_unpacked](OpenCrawl& crawl) -> ServiceResult<LogImportResult> {
    if (!remote) return run_log_import(crawl, paths, format, host, progress, cancel, imported_at, {}, max_unpacked);
    // Each file opened once, held to the import folder by what was opened,
    // and read through that opening.
    std::vector<ImportFile> opened;
    // Runs parallel to paths: sources[i] is where paths[i] is really read from. The ImportFile
    // objects in opened must live until run_log_import returns, as they hold those openings.
    std::vector<fs::path> sources;
    // All files are opened before the first is read, so one refused path stops the import with
    // nothing written.
    for (const fs::path& path : paths) {
      auto file = open_import_file(path, scope, false);
      if (!file) return core::fail(std::move(file).error());
      // Has to come before the move in the next line, which gives the file away.
      sources.push_back(file->read_path());
      opened.push_back(std::move(*file));
    }
    return run_log_import(crawl, paths, format, host, progress, cancel, imported_at, sources, max_unpacked);
  };
  co_return co_await run_on_open_crawl(*this, crawl_id, std::move(work));
}

}  // namespace quarnel::service
