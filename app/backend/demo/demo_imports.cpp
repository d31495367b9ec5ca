// The demo's data and log imports: a data file is read only for its
// preview and recorded with canned counts, its rows generated from the
// shop when asked; a log import walks the chosen paths with a short pause
// per step and stores a fresh canned import.
#include <algorithm>

#include "app/backend/demo/demo_backend.h"
#include "app/backend/demo/demo_imported_rows.h"
#include "app/backend/demo/demo_log_import.h"
#include "app/backend/import_preview.h"
#include "app/backend/row_orderings.h"
#include "app/i18n/translate.h"
#include "core/text/unicode.h"

namespace quarnel::app::demo {
namespace {

// 506 is 468 matched plus 38 outside the crawl, so for a shop of at least 468 pages the counts add
// up. Change the three together.
constexpr std::uint64_t kImportedRowsRead = 506;
constexpr std::uint64_t kImportedMatchedCap = 468;
constexpr std::uint64_t kImportedNotInCrawl = 38;
constexpr std::chrono::milliseconds kLogStep{40};
// import_logs divides by a literal 5.0f when it works out the progress, so this count and that
// literal must stay equal. At 40 ms a step, one path takes about 200 ms.
constexpr int kLogStepsPerPath = 5;

// Works on a copy in which `hits` becomes the named bot's own column and the other two columns are
// zeroed, so the filters see that bot alone. A row with 412 googlebot, 18 other_search and 6 ai
// hits narrowed to "bingbot" has hits 18. Errors, redirects and the last time stay those of the
// whole row. An unknown bot gets zero in all four counts, and no bot leaves the row as it is.
store::BotHitRow narrow_to_bot(const store::BotHitRow& row, const std::optional<std::string>& bot) {
  store::BotHitRow r = row;
  if (!bot) return r;
  if (*bot == "googlebot") {
    r.hits = r.googlebot;
    r.other_search = 0;
    r.ai = 0;
  } else if (*bot == "bingbot") {
    r.hits = r.other_search;
    r.googlebot = 0;
    r.ai = 0;
  } else if (*bot == "gptbot") {
    r.hits = r.ai;
    r.googlebot = 0;
    r.other_search = 0;
  } else {
    r.hits = r.googlebot = r.other_search = r.ai = 0;
  }
  return r;
}

// `r` is the row after narrow_to_bot, so never_hit with a bot chosen means "not hit by that bot".
// The conditions must agree with those in count_bot_hits, or the counts shown for each filter
// would differ from the rows it lists when no bot is chosen.
bool bot_hit_matches(const store::BotHitRow& stored, const store::BotHitRow& r, store::BotHitFilter filter) {
  using F = store::BotHitFilter;
  switch (filter) {
    case F::all: return r.hits != 0;
    case F::ai: return r.ai != 0;
    case F::search: return r.googlebot + r.other_search != 0;
    case F::not_in_crawl: return !r.matched;
    case F::never_hit: return r.matched && r.hits == 0;
    case F::bot_error: return r.errors != 0;
    case F::bot_redirect: return r.redirects != 0;
    case F::hit_not_indexable: return r.matched && r.indexability == 1 && r.hits != 0;
    case F::hit_despite_robots: return stored.robots_blocked && r.hits != 0;
  }
  return false;
}

}  // namespace

Failable<ImportPreview> DemoBackend::preview_import_file(const std::string& path) {
  std::string start_url;
  {
    // The lock covers only the copy of the start URL. The file is read after it is released, so a
    // slow disk does not hold up other users of the state.
    std::lock_guard lock(core_->state_mutex);
    start_url = core_->state.start_url;
  }
  return read_import_preview(path, url_origin(start_url));
}

// Every check comes before the state is touched, so a failed import leaves the recorded sources
// and the priority column as they were. The file is tested first, then the name, the URL column
// and the priority column.
Failable<service::ImportReport> DemoBackend::import_data(const std::string& path, const std::string& name,
                                                         std::optional<std::size_t> url_column,
                                                         std::optional<std::size_t> priority_column) {
  std::string start_url;
  {
    std::lock_guard lock(core_->state_mutex);
    start_url = core_->state.start_url;
  }
  auto preview = read_import_preview(path, url_origin(start_url));
  if (!preview) return core::fail(std::move(preview).error());
  const std::string source(core::text::trim_white_space(name));
  if (source.empty()) return core::fail(translate("crawl.import.error.name").str());
  const std::size_t columns = preview->columns.size();
  // Column numbers count from zero: in a file with 3 columns 2 is the last one accepted and 3
  // fails.
  if (url_column && *url_column >= columns) {
    return core::fail("the URL column " + std::to_string(*url_column) + " does not exist: the file has " +
                      std::to_string(columns) + " columns");
  }
  std::optional<core::ImportRef> priority;
  if (priority_column) {
    if (*priority_column >= columns) {
      return core::fail("the priority column " + std::to_string(*priority_column) + " does not exist: the file has " +
                        std::to_string(columns) + " columns");
    }
    const store::ImportColumn& column = preview->columns[*priority_column];
    if (!column.numeric) {
      return core::fail("the column '" + column.name + "' is not numeric: choose a numeric column as the priority column");
    }
    // Refers to the column by the trimmed source name and the column name, the same pair that
    // set_priority_column and delete_imported_source compare.
    priority = core::ImportRef{source, column.name};
  }
  ImportedSourceRow added;
  added.name = source;
  added.file = path;
  added.columns = preview->columns;
  added.rows_read = kImportedRowsRead;
  added.rows_not_in_crawl = kImportedNotInCrawl;
  added.rows_skipped = 0;
  {
    std::lock_guard lock(core_->state_mutex);
    DemoState& s = core_->state;
    // Never more matches than the shop has pages: 200 pages give 200 matched rows, 1000 pages give
    // 468. The page count belongs to the shared state, so it is read under the lock.
    added.rows_matched = std::min(s.page_count, kImportedMatchedCap);
    // Importing again under the same name replaces the earlier source and moves it to the end of
    // the list, so this function never leaves two sources with one name.
    std::erase_if(s.imported_sources, [&](const ImportedSourceRow& r) { return r.name == source; });
    s.imported_sources.push_back(added);
    // Without a chosen priority column the current one is kept; an import does not clear it.
    if (priority) s.priority_column = priority;
  }
  service::ImportReport report;
  report.source = source;
  report.file = path;
  report.rows_read = added.rows_read;
  report.rows_matched = added.rows_matched;
  report.rows_not_in_crawl = added.rows_not_in_crawl;
  report.rows_skipped = added.rows_skipped;
  report.columns = added.columns;
  // The caller's choice wins, then the column the preview found, then column 0. The test on the
  // next line matters for a file without columns, where even 0 is out of range and the name stays
  // empty.
  report.url_column = url_column.value_or(preview->url_column.value_or(0));
  if (report.url_column < columns) report.url_column_name = preview->columns[report.url_column].name;
  if (priority_column) {
    report.priority_column = *priority_column;
    // `priority` is always set here, because the checks above either fill it whenever
    // `priority_column` is given or return an error.
    report.priority_column_name = priority->column;
  }
  return report;
}

std::vector<ImportedSourceRow> DemoBackend::list_imported_sources() {
  std::lock_guard lock(core_->state_mutex);
  return core_->state.imported_sources;
}

store::ImportCounts DemoBackend::imported_counts() {
  std::lock_guard lock(core_->state_mutex);
  store::ImportCounts counts;
  for (const ImportedSourceRow& s : core_->state.imported_sources) {
    ++counts.sources;
    // The rows are the sum of matched and unmatched ones; rows read and rows skipped do not enter.
    // A source with 468 and 38 adds 506.
    counts.rows += s.rows_matched + s.rows_not_in_crawl;
    counts.matched += s.rows_matched;
    counts.not_in_crawl += s.rows_not_in_crawl;
  }
  return counts;
}

void DemoBackend::delete_imported_source(const std::string& name) {
  std::lock_guard lock(core_->state_mutex);
  DemoState& s = core_->state;
  std::erase_if(s.imported_sources, [&](const ImportedSourceRow& r) { return r.name == name; });
  // The priority column must not outlive its source, or it would name a column that can no longer
  // be found.
  if (s.priority_column && s.priority_column->source == name) s.priority_column.reset();
}

// Copies the wanted sources under the lock, then generates, sorts and cuts the rows without it.
// All rows that pass the filter are built for each request, because the total and the sort order
// need the full set even when one page is shown.
Failable<ImportedRowsPage> DemoBackend::imported_rows(const service::ImportedRowsQuery& query) {
  using F = store::ImportedRowFilter;
  std::vector<ImportedSourceRow> sources;
  ImportedRowsPage page;
  {
    std::lock_guard lock(core_->state_mutex);
    for (const ImportedSourceRow& s : core_->state.imported_sources) {
      if (query.source && s.name != *query.source) continue;
      // Columns are given only when one source is asked for, since different sources can have
      // different columns. They must be set before the sort below, which reads them.
      if (query.source && sources.empty()) page.columns = s.columns;
      sources.push_back(s);
    }
  }
  std::vector<store::ImportedRow> rows;
  for (const ImportedSourceRow& s : sources) {
    // Any filter other than not_in_crawl and matched passes both tests, so it gets both groups,
    // the matched rows of a source first.
    if (query.filter != F::not_in_crawl) {
      for (std::uint64_t i = 0; i < s.rows_matched; ++i) rows.push_back(demo_imported_row(s, i, true));
    }
    if (query.filter != F::matched) {
      for (std::uint64_t i = 0; i < s.rows_not_in_crawl; ++i) rows.push_back(demo_imported_row(s, i, false));
    }
  }
  page.total = rows.size();
  // A stable sort keeps equal rows in the order they were generated, so a row does not jump
  // between pages from one request to the next.
  std::stable_sort(rows.begin(), rows.end(), [&](const store::ImportedRow& a, const store::ImportedRow& b) {
    return imported_row_before(a, b, query.sort, query.descending, page.columns);
  });
  // An offset past the end is pulled back to the row count and gives an empty page with the full
  // total. With 506 rows, offset 500 and limit 100 the range is 500 to 506, six rows. A limit of 0
  // counts as 1.
  const std::uint64_t from = std::min<std::uint64_t>(query.offset, rows.size());
  const std::uint64_t to = std::min<std::uint64_t>(from + std::max<std::uint64_t>(query.limit, 1), rows.size());
  page.rows.assign(std::make_move_iterator(rows.begin() + from), std::make_move_iterator(rows.begin() + to));
  return page;
}

std::optional<core::ImportRef> DemoBackend::priority_column() {
  std::lock_guard lock(core_->state_mutex);
  return core_->state.priority_column;
}

// A column is accepted only when its source is recorded and has a numeric column of that name;
// otherwise the earlier choice stays. Passing none clears the choice.
void DemoBackend::set_priority_column(const std::optional<core::ImportRef>& column) {
  std::lock_guard lock(core_->state_mutex);
  DemoState& s = core_->state;
  if (!column) {
    s.priority_column.reset();
    return;
  }
  for (const ImportedSourceRow& source : s.imported_sources) {
    if (source.name != column->source) continue;
    for (const store::ImportColumn& c : source.columns) {
      if (c.name == column->column && c.numeric) {
        s.priority_column = column;
        return;
      }
    }
  }
}

// The paths are used only for the progress reports and the summary, and the log format is ignored.
// The state changes only at the end, so a cancelled import leaves the previous one in place.
Failable<service::LogImportResult> DemoBackend::import_logs(const std::vector<std::string>& paths,
                                                            const std::optional<std::string>& host,
                                                            service::LogFormat, service::LogProgress progress,
                                                            service::LogCancel cancel) {
  if (paths.empty()) return core::fail(translate("crawl.logs.dialog.error.no_paths").str());
  const float n = static_cast<float>(paths.size());
  for (std::size_t k = 0; k < paths.size(); ++k) {
    for (int step = 1; step <= kLogStepsPerPath; ++step) {
      // Asked before each step, so a cancel takes effect within about one 40 ms pause.
      if (cancel && cancel()) return core::fail(translate("crawl.logs.dialog.error.cancelled").str());
      if (progress) {
        // Each path has an equal share. With two paths, step 3 of the second gives (3/5 + 1) / 2 =
        // 0.8. The cap keeps float rounding from passing 1.
        progress(std::min((static_cast<float>(step) / 5.0f + static_cast<float>(k)) / n, 1.0f), paths[k]);
      }
      core_->clock->sleep_for(kLogStep);
    }
  }
  const std::uint64_t pages = loaded_page_count();
  DemoLogImport imported = demo_log_import(pages, core_->wall_now());
  imported.report.summary.files = paths;
  // A blank host counts as none, which keeps the shop's host that demo_log_import filled in.
  if (host && !core::text::trim_white_space(*host).empty()) imported.report.summary.host = *host;
  // The report is copied out first, because `imported` is moved into the state before the function
  // returns.
  service::LogImportResult answer = imported.report;
  std::lock_guard lock(core_->state_mutex);
  core_->state.log_import = std::move(imported);
  return answer;
}

Failable<store::BotHitPage> DemoBackend::bot_hit_rows(const service::BotHitsQuery& query) {
  store::BotHitPage page;
  page.offset = query.offset;
  page.limit = std::max<std::uint64_t>(query.limit, 1);
  std::vector<store::BotHitRow> rows;
  {
    std::lock_guard lock(core_->state_mutex);
    // Without a log import the answer is an empty page that still carries the offset and the
    // corrected limit, not an error.
    if (!core_->state.log_import) return page;
    for (const store::BotHitRow& stored : core_->state.log_import->rows) {
      store::BotHitRow r = narrow_to_bot(stored, query.bot);
      if (bot_hit_matches(stored, r, query.filter)) rows.push_back(std::move(r));
    }
  }
  page.total = rows.size();
  std::stable_sort(rows.begin(), rows.end(), [&](const store::BotHitRow& a, const store::BotHitRow& b) {
    return bot_hit_row_before(a, b, query.sort, query.descending);
  });
  // `page.limit` is already at least 1, so an offset inside the list gives at least one row.
  const std::uint64_t from = std::min<std::uint64_t>(query.offset, rows.size());
  const std::uint64_t to = std::min<std::uint64_t>(from + page.limit, rows.size());
  page.rows.assign(std::make_move_iterator(rows.begin() + from), std::make_move_iterator(rows.begin() + to));
  return page;
}

store::BotHitCounts DemoBackend::bot_hit_counts() {
  std::lock_guard lock(core_->state_mutex);
  if (!core_->state.log_import) return {};
  // Counts the stored rows without narrowing them to a bot, so a bot chosen in bot_hit_rows has no
  // effect on these figures.
  return count_bot_hits(core_->state.log_import->rows);
}

// Adds up one hit column per bot over all stored rows and sorts by hits. The rows of
// demo_log_import give googlebot 613, gptbot 77 and bingbot 62.
std::vector<store::BotTotal> DemoBackend::list_bots() {
  std::lock_guard lock(core_->state_mutex);
  std::vector<store::BotTotal> bots;
  if (!core_->state.log_import) return bots;
  struct Column {
    std::string_view id;
    store::BotFamily family;
    std::uint64_t store::BotHitRow::*hits;
  };
  // Ties each bot id to its hit column through a member pointer. The ids and columns must match
  // the branches of narrow_to_bot, or a bot's total would not fit its rows.
  static constexpr Column kColumns[] = {{"googlebot", store::BotFamily::search, &store::BotHitRow::googlebot},
                                        {"bingbot", store::BotFamily::search, &store::BotHitRow::other_search},
                                        {"gptbot", store::BotFamily::ai, &store::BotHitRow::ai}};
  for (const Column& c : kColumns) {
    store::BotTotal total;
    total.bot_id = std::string(c.id);
    total.family = c.family;
    for (const store::BotHitRow& row : core_->state.log_import->rows) {
      const std::uint64_t hits = row.*c.hits;
      if (hits == 0) continue;
      total.hits += hits;
      ++total.urls;
      // Errors are stored per row, not per bot, so they count for each bot that hit the row: 54
      // googlebot hits, 12 ai hits and 3 errors add 3 to both googlebot and gptbot.
      total.errors += row.errors;
      if (row.last && (!total.last || *row.last > *total.last)) total.last = row.last;
    }
    bots.push_back(std::move(total));
  }
  std::stable_sort(bots.begin(), bots.end(),
                   [](const store::BotTotal& a, const store::BotTotal& b) { return a.hits > b.hits; });
  return bots;
}

std::optional<service::LogImportResult> DemoBackend::log_import_summary() {
  std::lock_guard lock(core_->state_mutex);
  if (!core_->state.log_import) return std::nullopt;
  return core_->state.log_import->report;
}

void DemoBackend::clear_log_import() {
  std::lock_guard lock(core_->state_mutex);
  core_->state.log_import.reset();
}

}  // namespace quarnel::app::demo
