/*
 * Stores a file as an imported source by going through it twice. The first pass yields the layout,
 * the counts and the set of accepted URLs; the second uses that set as a list of URLs still to be
 * stored and crosses each one off when it meets it. The store takes the values batch by batch
 * through a callback, and the priority column is set or cleared only after that write. The service
 * call checks the name, sets the caller's limits and runs the rest on the blocking pool.
 */
#include "service/imports/data_import.h"

#include <algorithm>

#include "core/encoding/utf8.h"
#include "core/text/unicode.h"
#include "core/url_utils/url_utils.h"
#include "service/imports/crawl_work.h"
#include "service/imports/import_file.h"
#include "service/service_state.h"

namespace quarnel::service {

namespace fs = std::filesystem;

namespace {

std::string trimmed(std::string_view s) {
  return std::string(core::text::trim_white_space(s));
}

bool blank(const TableRow& row) {
  return std::all_of(row.begin(), row.end(),
                     [](const std::string& c) { return trimmed(c).empty(); });
}

// The origin that site paths resolve against. It has to lead to the same URLs as in the first
// pass, or the second would look for texts that the set does not hold.
std::optional<std::string> origin_of(const core::CrawlConfig& config) {
  if (config.start_urls.empty()) return std::nullopt;
  return core::url_utils::url_origin(config.start_urls.front());
}

std::string too_many_sources() {
  return "a crawl holds at most " + std::to_string(kMaxImportSources) +
         " imported sources: remove one, or import the new file under the name of a source it "
         "replaces";
}

}  // namespace

ServiceResult<ImportRows> open_import_rows(const fs::path& path, ImportScan& scan,
                                           const core::CrawlConfig& config, const ImportRead& from) {
  auto reader = open_table_reader(path, scan.separator, from);
  if (!reader) return core::fail(std::move(reader).error());
  // The result points at scan and config, so both must stay in place while it is used. The URL set
  // is moved out of the scan, which therefore serves one second pass only.
  ImportRows rows{std::move(*reader), &scan, origin_of(config), &config, std::move(scan.seen_urls)};
  // The header is read and dropped here so that the batches start at the first data row.
  if (scan.has_header) {
    TableRow header;
    auto read = next_table_row(rows.reader, header);
    if (!read) return core::fail(std::move(read).error());
  }
  return rows;
}

ServiceResult<bool> next_import_batch(ImportRows& rows, const std::string& source,
                                      std::vector<store::ImportValue>& batch) {
  batch.clear();
  const ImportScan& scan = *rows.scan;
  const bool decimal_comma = scan.separator == Delimiter::semicolon;
  TableRow row;
  // The size is tested between rows, so a row is never split and a batch can run over: with a
  // limit of 5000 and 3 cells per row it ends after 1667 rows with 5001 values.
  while (batch.size() < kImportBatchValues) {
    auto more = next_table_row(rows.reader, row);
    if (!more) return core::fail(std::move(more).error());
    if (!*more) break;
    if (blank(row)) continue;
    const std::string cell = scan.url_column < row.size() ? row[scan.url_column] : std::string();
    auto url = import_cell_url(cell, rows.origin, *rows.config);
    if (!url) continue;
    // A URL leaves the set with its first row, so a later row with the same URL finds nothing and
    // is passed over. A URL that the first pass did not accept is treated the same way.
    auto pending = rows.pending.find(*url);
    if (pending == rows.pending.end()) continue;
    rows.pending.erase(pending);
    // A short row stores only the cells it has, and the upper bound keeps positions within the
    // columns that the scan described.
    const std::size_t cells = std::min(row.size(), scan.column_count);
    for (std::size_t i = 0; i < cells; ++i) {
      store::ImportValue value;
      value.source = source;
      value.url = *url;
      value.position = static_cast<std::uint16_t>(i);
      value.text = trimmed(row[i]);
      // Only a column found numeric gets numbers; 12% in a text column is stored as text alone.
      if (i < scan.columns.size() && scan.columns[i].numeric)
        value.number = parse_import_number(row[i], decimal_comma);
      batch.push_back(std::move(value));
    }
  }
  return !batch.empty();
}

// The file check, the source limit and the scan all come before write_import_values, so an import
// refused by one of them leaves the stored values alone.
ServiceResult<ImportReport> run_data_import(OpenCrawl& crawl, const Clock& clock,
                                            const fs::path& path, const std::string& name,
                                            std::optional<std::size_t> url_column,
                                            std::optional<std::size_t> priority_column,
                                            const ImportLimits& limits) {
  store::CrawlAccess& access = crawl.io->access();
  auto file = open_import_file(path, limits.scope, limits.limit_size);
  if (!file) return core::fail(std::move(file).error());
  // Both passes read the opened file, and no further than its cap.
  const ImportRead read_from = file->source();
  auto sources = from_store_result(store::import_sources(access));
  if (!sources) return core::fail(std::move(sources).error());
  const bool replaces = std::any_of(sources->begin(), sources->end(),
                                    [&](const ImportSource& s) { return s.name == name; });
  // A name already in use adds no source, so the limit concerns new names only: with 8 sources
  // stored, importing one of them again still passes.
  if (!replaces && sources->size() >= kMaxImportSources) {
    return core::fail(ServiceError::invalid_input(too_many_sources()));
  }
  // Read before the write, so that the decision at the end rests on the priority as it stood
  // before this import.
  auto earlier_priority = from_store_result(store::import_priority(access));
  if (!earlier_priority) return core::fail(std::move(earlier_priority).error());
  const core::CrawlConfig config = crawl.file->config();

  auto scan = parse_import_file(access, path, config, name, url_column, priority_column, read_from);
  if (!scan) return core::fail(std::move(scan).error());

  store::ImportSource source;
  source.name = name;
  core::append_utf8_with_replacement(path.string(), source.file);
  source.imported_at = std::chrono::floor<std::chrono::milliseconds>(clock.now());
  source.rows_read = scan->rows_read;
  source.rows_matched = scan->rows_matched;
  source.rows_skipped = scan->rows_skipped;
  std::vector<ImportColumn> columns;
  for (const ImportColumnInfo& c : scan->columns) columns.push_back({c.name, c.numeric});

  ImportReport report;
  report.source = name;
  report.file = path;
  report.rows_read = scan->rows_read;
  report.rows_matched = scan->rows_matched;
  report.rows_skipped = scan->rows_skipped;
  // What remains are rows with a usable URL that the crawl lacks: 10 read, 4 matched and 2 skipped
  // leave 4. The comparison keeps the unsigned subtraction from wrapping.
  const std::uint64_t accounted = scan->rows_matched + scan->rows_skipped;
  report.rows_not_in_crawl = scan->rows_read > accounted ? scan->rows_read - accounted : 0;
  report.columns = columns;
  report.url_column = scan->url_column;
  report.url_column_name = scan->url_column_name;
  if (scan->priority) {
    report.priority_column = priority_column;
    report.priority_column_name = scan->priority_column_name;
  }
  const std::optional<core::ImportRef> priority = scan->priority;

  auto rows = open_import_rows(path, *scan, config, read_from);
  if (!rows) return core::fail(std::move(rows).error());
  // A reader failure inside the write ends the transaction; its own error is
  // the one reported, not the store's.
  std::optional<ServiceError> reader_error;
  // Gives one batch per call, nullopt once the rows are used up, or an error. It works on rows and
  // reader_error by reference, so both must outlive the write.
  auto batches = [&]() -> std::optional<store::StoreResult<std::vector<store::ImportValue>>> {
    std::vector<store::ImportValue> batch;
    auto more = next_import_batch(*rows, name, batch);
    if (!more) {
      reader_error = std::move(more).error();
      return store::StoreResult<std::vector<store::ImportValue>>(
          core::fail(core::CoreError::other("the import file could not be read again")));
    }
    if (!*more) return std::nullopt;
    return store::StoreResult<std::vector<store::ImportValue>>(std::move(batch));
  };
  if (auto written = store::write_import_values(access, source, columns, batches); !written) {
    if (reader_error) return core::fail(std::move(*reader_error));
    return core::fail(ServiceError::from_core(written.error()));
  }

  // A new priority replaces the old one. Without a new one, the old is cleared only if it belongs
  // to this source and its column is gone: gsc/Clicks is dropped when gsc comes back with
  // Impressions alone, and stays when a source of another name is imported.
  if (priority) {
    auto set = from_store_result(store::set_import_priority(access, priority));
    if (!set) return core::fail(std::move(set).error());
  } else if (*earlier_priority && (*earlier_priority)->source == name &&
             std::none_of(columns.begin(), columns.end(), [&](const ImportColumn& c) {
               return c.name == (*earlier_priority)->column;
             })) {
    auto cleared = from_store_result(store::set_import_priority(access, std::nullopt));
    if (!cleared) return core::fail(std::move(cleared).error());
  }
  return report;
}

Awaitable<ServiceResult<ImportReport>> Service::import_data(
    std::string crawl_id, fs::path path, std::string name, std::optional<std::size_t> url_column,
    std::optional<std::size_t> priority_column, Caller caller) const {
  // Trimmed before it is tested, so a name of blanks is refused, and that happens before the crawl
  // is looked up.
  std::string source = trimmed(name);
  ImportLimits limits;
  // Only a remote caller is held to the import folder and the size cap; others keep the default
  // limits.
  if (caller == Caller::remote) {
    limits.scope = ImportScope::import_folder("import_data", settings().mcp.import_dir);
    limits.limit_size = true;
  }
  if (source.empty())
    co_return core::fail(ServiceError::invalid_input(std::string(kImportNeedsName)));
  // The closure owns the path, the name and the limits because it runs on the pool while this
  // coroutine is suspended.
  auto work = [clock = inner()->clock, path = std::move(path), source = std::move(source),
               url_column, priority_column, limits = std::move(limits)](OpenCrawl& crawl) {
    return run_data_import(crawl, *clock, path, source, url_column, priority_column, limits);
  };
  co_return co_await run_on_open_crawl(*this, crawl_id, std::move(work));
}

}  // namespace quarnel::service
