/*
 * Builds the list of crawls in a folder by opening each candidate file and reading its stored
 * facts into one summary. The folder walk filters by name and file type first, so a database is
 * opened only for regular files with the right extension. A file whose summary fails is logged and
 * left out, while a folder that cannot be opened fails the whole call. Listing is not purely a
 * read: after the last query, leftover logs may be folded into their databases.
 */
#include "store/crawl_list.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "core/config/crawl_config.h"
#include "core/records/crawl_facts.h"
#include "store/crawl_file.h"
#include "store/link_figures.h"
#include "store/reading_connection.h"
#include "store/side_files.h"

namespace quarnel::store {

namespace fs = std::filesystem;

namespace {

// Matches the text after the last dot, case-sensitively: "a.b.quarnel" passes, "a.QUARNEL" does
// not. A name whose only dot comes first, such as ".quarnel", counts as having no extension.
bool has_crawl_extension(const fs::path& path) {
  const std::string name = path.filename().string();
  if (name == "..") return false;
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  return name.substr(dot + 1) == "quarnel";
}

// A failed query or an unreadable config fails the whole summary, but a missing meta value does
// not: its field keeps the default.
StoreResult<CrawlSummary> read_summary(const fs::path& path) {
  auto opened = open_reading_connection(path, false, 5000);
  if (!opened) return core::fail(std::move(opened).error());
  // Borrowed from `opened`, which must outlive every query and the fold below.
  sqlite::Connection& db = *opened->connection;
  auto application_id = db.query_int64("PRAGMA application_id");
  if (!application_id) return core::fail(storage_error(application_id.error()));
  // Checked before any table is touched, so another program's SQLite database is refused by its
  // header and not by a missing table.
  if (*application_id != kApplicationId) {
    return core::fail(StoreError::storage(std::string(kNotACrawlFile)));
  }
  CrawlSummary s;
  s.path = path;
  auto config_text = get_meta(db, "config");
  if (!config_text) return core::fail(std::move(config_text).error());
  // A crawl with no stored config is read as an empty JSON object, leaving the defaults to the
  // config reader.
  auto config = core::read_crawl_config(config_text->value_or("{}"));
  if (!config) return core::fail(storage_error(config.error()));
  auto created = get_meta(db, "created_at");
  if (!created) return core::fail(std::move(created).error());
  if (*created) s.created_at = parse_rfc3339(**created).value_or(UtcTime{});
  if (!config->start_urls.empty()) s.start_url = config->start_urls.front();
  s.max_urls = config->max_urls;
  auto pages = get_meta(db, "page_count");
  if (!pages) return core::fail(std::move(pages).error());
  // Text that does not parse counts as zero pages, which also skips the error count below.
  if (*pages) s.page_count = parse_decimal_u64(**pages).value_or(0);
  auto state = get_meta(db, "state");
  if (!state) return core::fail(std::move(state).error());
  s.state = crawl_state_or_idle(*state);
  auto pending = db.query_int64("SELECT COUNT(*) FROM frontier WHERE state IN (0,1)");
  if (!pending) return core::fail(storage_error(pending.error()));
  s.frontier_pending = *pending > 0 ? static_cast<std::uint64_t>(*pending) : 0;
  auto elapsed = get_meta(db, "elapsed_secs");
  if (!elapsed) return core::fail(std::move(elapsed).error());
  if (*elapsed) s.elapsed_secs = parse_decimal_u64(**elapsed);
  auto health = get_meta(db, core::kMetaHealthScore);
  if (!health) return core::fail(std::move(health).error());
  if (*health) {
    if (auto record = core::read_stored_health_record(**health)) s.health_score = record->score;
  }
  auto problem = get_meta(db, core::kMetaStartProblem);
  if (!problem) return core::fail(std::move(problem).error());
  if (*problem) s.start_problem = core::read_stored_start_problem(**problem);
  auto analysis = get_meta(db, kMetaAnalysis);
  if (!analysis) return core::fail(std::move(analysis).error());
  s.analysis_marker = std::move(*analysis);
  if (s.page_count != 0) {
    auto errors = db.query_int64(kErrorPagesSql);
    if (!errors) return core::fail(storage_error(errors.error()));
    s.error_pages = *errors > 0 ? static_cast<std::uint64_t>(*errors) : 0;
  }
  auto tally = get_meta(db, core::kMetaRenderTally);
  if (!tally) return core::fail(std::move(tally).error());
  if (*tally) s.render = core::read_stored_render_tally(**tally);
  auto run_error = get_meta(db, kMetaRunError);
  if (!run_error) return core::fail(std::move(run_error).error());
  s.run_error = std::move(*run_error);
  // A listing is the next program to find a crawl unheld: what a run that
  // ended beside another program's reader left in the logs of the crawl
  // file and of its plug-in store is folded now.
  if (!opened->immutable) fold_before_letting_go(db, path, path);
  // Runs even when the crawl file was opened immutable, since the plug-in store is a separate
  // database with its own log.
  fold_unheld_log(side_file(path, "-plugins.db"), path);
  // As the files stand after the folds: a log folded is no size of the crawl's.
  s.size_bytes = CrawlFile::file_size(path);
  return s;
}

}  // namespace

StoreResult<std::vector<CrawlSummary>> list_crawl_files(const fs::path& folder) {
  std::vector<CrawlSummary> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    // A folder not yet created holds no crawls, so the answer is an empty list and not an error.
    if (ec == std::errc::no_such_file_or_directory) return out;
    return core::fail(StoreError::io(ec.message(), ec));
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;  // an entry that cannot be read ends nothing but itself
    const fs::path path = it->path();
    if (!has_crawl_extension(path)) continue;
    // Kept apart from `ec`, so that a file whose status fails is skipped without ending the walk.
    // The status follows symbolic links, so a link to a regular file is listed.
    std::error_code status_ec;
    if (!fs::is_regular_file(fs::status(path, status_ec)) || status_ec) continue;
    auto summary = read_summary(path);
    if (!summary) {
      spdlog::warn("skipping {}: {}", path.string(), summary.error().to_string());
      continue;
    }
    out.push_back(std::move(*summary));
  }
  // Newest first. Crawls with equal times stay in the order the directory gave them, which is
  // unspecified.
  std::stable_sort(out.begin(), out.end(), [](const CrawlSummary& a, const CrawlSummary& b) {
    return a.created_at > b.created_at;
  });
  return out;
}

}  // namespace quarnel::store
