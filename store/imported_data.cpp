/*
 * Keeps values imported from outside files next to the crawl, keyed by source name and URL, and
 * reads them back per URL, as sorted pages or as one column chosen as the priority. Values refer
 * to their column by position, not by name, so the order of a source's columns has to survive both
 * writing and reading. An import replaces everything stored under its source name, with the
 * deletes and the new rows in one transaction. Readers report a damaged row and pass over it,
 * except where its place in a list carries meaning; there a blank stands in.
 */
#include "store/imported_data.h"

#include "core/text/unicode.h"
#include "store/crawl_file.h"

namespace quarnel::store {

namespace {
// The meta row under this key holds the chosen source and column as JSON; without the row there is
// no priority.
constexpr const char* kPriorityKey = "import_priority";
constexpr std::string_view kDamagedImport = "imported value";

// A missing key gives an empty optional and is not an error.
StoreResult<std::optional<std::string>> get_meta_value(sqlite3* db, const std::string& key) {
  STORE_TRY(q, Query::prepare(db, "SELECT value FROM meta WHERE key=?1"));
  q.bind_text(1, key);
  STORE_TRY(row, q.step());
  if (!row) return std::optional<std::string>();
  auto v = q.opt_text(0);
  STORE_CHECK_ROW(q);
  return v;
}
}  // namespace

// Clears all rows of the source before inserting, so no column or value of an earlier import
// remains. It opens no transaction itself; write_import_values calls it inside its own.
StoreResult<void> replace_import_source(sqlite3* db, const ImportSource& source,
                                        const std::vector<ImportColumn>& columns) {
  for (const char* sql :
       {"DELETE FROM import_values WHERE source=?1", "DELETE FROM import_columns WHERE source=?1",
        "DELETE FROM import_sources WHERE name=?1"}) {
    STORE_TRY(q, Query::prepare(db, sql));
    q.bind_text(1, source.name);
    STORE_CHECK(q.run());
  }
  STORE_TRY(insert, Query::prepare(db,
                                   "INSERT INTO import_sources(name,file,imported_at,rows_read,"
                                   "rows_matched,rows_skipped) VALUES(?1,?2,?3,?4,?5,?6)"));
  // SQLite integers are signed 64-bit, so the counts are capped on the way in; import_sources
  // reads them back through non_negative.
  insert.bind_text(1, source.name)
      .bind_text(2, source.file)
      .bind_int(3, to_millis(source.imported_at))
      .bind_int(4, cap_i64(source.rows_read))
      .bind_int(5, cap_i64(source.rows_matched))
      .bind_int(6, cap_i64(source.rows_skipped));
  STORE_CHECK(insert.run());
  STORE_TRY(column, Query::prepare(db,
                                   "INSERT INTO import_columns(source,position,name,numeric) "
                                   "VALUES(?1,?2,?3,?4)"));
  // Positions run from 0 without gaps in the order of the vector. The position in an ImportValue
  // refers to this numbering, and priority_values uses an index into the column list as a
  // position.
  std::int64_t position = 0;
  for (const ImportColumn& c : columns) {
    column.reset().bind_text(1, source.name).bind_int(2, position++).bind_text(3, c.name);
    column.bind_int(4, c.numeric ? 1 : 0);
    STORE_CHECK(column.run());
  }
  return {};
}

// Pulls batches until the source returns nullopt, so a large import need not be in memory at once.
// The writer lease is held throughout, also while batches() produces the next batch.
StoreResult<void> write_import_values(CrawlAccess& crawl, const ImportSource& source,
                                      const std::vector<ImportColumn>& columns,
                                      const ImportBatchSource& batches) {
  STORE_TRY(lease, crawl.writer(true));
  sqlite3* db = lease.db();
  return in_transaction(db, [&]() -> StoreResult<void> {
    STORE_CHECK(replace_import_source(db, source, columns));
    UrlIdCache ids;
    // With OR IGNORE, a value that collides with one already inserted is dropped and the first one
    // stays.
    STORE_TRY(insert, Query::prepare(db,
                                     "INSERT OR IGNORE INTO import_values(source,url,position,"
                                     "text,number) VALUES(?1,?2,?3,?4,?5)"));
    for (;;) {
      auto batch = batches();
      // Three outcomes: nullopt ends the import with success, a failed result ends it with that
      // error, and a vector is written. An empty vector does not end the loop.
      if (!batch) return {};
      if (!*batch) return core::fail(std::move(*batch).error());
      for (const ImportValue& v : **batch) {
        // Called for its effect, a row in urls for this URL; the id is not used, because
        // import_values stores the URL as text. The cache lives across batches.
        STORE_CHECK(CrawlFile::url_id(lease.connection(), ids, v.url));
        insert.reset()
            .bind_text(1, source.name)
            .bind_text(2, v.url)
            .bind_int(3, v.position)
            .bind_text(4, v.text)
            .bind_opt_real(5, v.number);
        STORE_CHECK(insert.run());
      }
    }
  });
}

// Wraps a ready vector as a source of one batch: the first call returns a copy, the second
// nullopt. With no values the source and its columns are still replaced.
StoreResult<void> insert_import_values(CrawlAccess& crawl, const ImportSource& source,
                                       const std::vector<ImportColumn>& columns,
                                       const std::vector<ImportValue>& values) {
  bool given = false;
  return write_import_values(crawl, source, columns,
                             [&]() -> std::optional<StoreResult<std::vector<ImportValue>>> {
                               if (given) return std::nullopt;
                               given = true;
                               return StoreResult<std::vector<ImportValue>>(values);
                             });
}

// Removes the source's rows and, if the priority points at it, the priority as well, in one
// transaction. An unknown name deletes nothing and succeeds.
StoreResult<void> delete_import_source(CrawlAccess& crawl, const std::string& name) {
  STORE_TRY(lease, crawl.writer(true));
  sqlite3* db = lease.db();
  return in_transaction(db, [&]() -> StoreResult<void> {
    for (const char* sql :
         {"DELETE FROM import_values WHERE source=?1", "DELETE FROM import_columns WHERE source=?1",
          "DELETE FROM import_sources WHERE name=?1"}) {
      STORE_TRY(q, Query::prepare(db, sql));
      q.bind_text(1, name);
      STORE_CHECK(q.run());
    }
    STORE_TRY(value, get_meta_value(db, kPriorityKey));
    if (!value) return {};
    auto ref = core::read_stored_import_ref(*value);
    // A priority on another source stays: deleting "a" leaves a priority on a column of "b" alone.
    if (!ref || ref->source != name) return {};
    STORE_TRY(q, Query::prepare(db, "DELETE FROM meta WHERE key=?1"));
    q.bind_text(1, kPriorityKey);
    STORE_CHECK(q.run());
    return {};
  });
}

// An empty ref removes the priority. Whether the source and column exist is not checked here;
// priority_values returns an empty map when they do not.
StoreResult<void> set_import_priority(CrawlAccess& crawl, const std::optional<ImportRef>& ref) {
  STORE_TRY(lease, crawl.writer(true));
  // Only the INSERT has a second parameter, so the JSON is bound only when a ref is given.
  auto q = ref ? Query::prepare(lease.db(), "INSERT OR REPLACE INTO meta(key,value) VALUES(?1,?2)")
               : Query::prepare(lease.db(), "DELETE FROM meta WHERE key=?1");
  if (!q) return core::fail(std::move(q).error());
  q->bind_text(1, kPriorityKey);
  if (ref) q->bind_text(2, core::write_import_ref_json(*ref));
  STORE_CHECK(q->run());
  return {};
}

StoreResult<std::optional<ImportRef>> import_priority(CrawlAccess& crawl) {
  STORE_TRY(lease, crawl.read_connection());
  STORE_TRY(value, get_meta_value(lease.db(), kPriorityKey));
  if (!value) return std::optional<ImportRef>();
  return core::read_stored_import_ref(*value);
}

StoreResult<std::vector<ImportSource>> import_sources(CrawlAccess& crawl) {
  STORE_TRY(lease, flushed_read(crawl));
  STORE_TRY(q, Query::prepare(lease.db(),
                              "SELECT name,file,imported_at,rows_read,rows_matched,rows_skipped "
                              "FROM import_sources ORDER BY name"));
  std::vector<ImportSource> out;
  for (;;) {
    STORE_TRY(row, q.step());
    if (!row) return out;
    ImportSource s{q.text(0), q.text(1), millis_or_epoch(q.integer(2)), non_negative(q.integer(3)),
                   non_negative(q.integer(4)), non_negative(q.integer(5))};
    STORE_CHECK_ROW_OR_PASS_OVER(q, crawl, kDamagedImport);
    out.push_back(std::move(s));
  }
}

// The index in the returned vector equals the stored position, which priority_values relies on. An
// unknown source gives an empty vector, not an error.
StoreResult<std::vector<ImportColumn>> import_columns(CrawlAccess& crawl,
                                                      const std::string& source) {
  STORE_TRY(lease, flushed_read(crawl));
  STORE_TRY(q, Query::prepare(lease.db(),
                              "SELECT name,numeric FROM import_columns WHERE source=?1 ORDER BY "
                              "position"));
  q.bind_text(1, source);
  std::vector<ImportColumn> out;
  for (;;) {
    STORE_TRY(row, q.step());
    if (!row) return out;
    ImportColumn column{q.text(0), q.integer(1) != 0};
    // The columns are positional: one that does not read stays, nameless
    // and textual, so the columns after it keep their places.
    if (auto damaged = q.take_damage(kDamagedImport)) {
      crawl.report_damaged(std::move(*damaged));
      column = ImportColumn{};
    }
    // Damage was taken off the query above, so what still fails here ends the whole call.
    STORE_CHECK_ROW(q);
    out.push_back(std::move(column));
  }
}

// The inner join supplies the column names; a value whose position has no row in import_columns
// does not appear.
StoreResult<std::vector<ImportedValue>> imported_values(CrawlAccess& crawl,
                                                        const std::string& url) {
  STORE_TRY(lease, flushed_read(crawl));
  STORE_TRY(q, Query::prepare(lease.db(),
                              "SELECT v.source, c.name, v.text, v.number FROM import_values v "
                              "JOIN import_columns c ON c.source=v.source AND "
                              "c.position=v.position WHERE v.url=?1 ORDER BY v.source, "
                              "v.position"));
  q.bind_text(1, url);
  std::vector<ImportedValue> out;
  for (;;) {
    STORE_TRY(row, q.step());
    if (!row) return out;
    ImportedValue v{q.text(0), q.text(1), q.text(2), q.opt_real(3)};
    // Skipping is possible here because each value carries its own source and column name, so no
    // other value depends on its place.
    if (auto damaged = q.take_damage(kDamagedImport)) {
      damaged->url = url;
      crawl.report_damaged(std::move(*damaged));
      continue;
    }
    STORE_CHECK_ROW(q);
    out.push_back(std::move(v));
  }
}

// Visits the values of all sources; within a source, those of one URL arrive together in column
// order. The visitor runs while the read lease is held, and returning false stops the walk early
// with success.
StoreResult<void> all_import_values(CrawlAccess& crawl,
                                    const std::function<bool(const ImportValue&)>& visitor) {
  STORE_TRY(lease, flushed_read(crawl));
  STORE_TRY(q, Query::prepare(lease.db(),
                              "SELECT source,url,position,text,number FROM import_values ORDER BY "
                              "source,url,position"));
  for (;;) {
    STORE_TRY(row, q.step());
    if (!row) return {};
    ImportValue v{q.text(0), q.text(1), clamp_u16(q.integer(2)), q.text(3), q.opt_real(4)};
    STORE_CHECK_ROW_OR_PASS_OVER(q, crawl, kDamagedImport, RowPage{1, -1});
    if (!visitor(v)) return {};
  }
}

// Several sources may have a column of this name; the first by source and then position is
// returned. imported_rows only asks whether one exists, since each row looks up its own column.
StoreResult<std::optional<std::pair<std::int64_t, bool>>> find_import_column(
    sqlite3* db, const std::string& name) {
  STORE_TRY(q, Query::prepare(db,
                              "SELECT position, numeric FROM import_columns WHERE name=?1 ORDER "
                              "BY source, position LIMIT 1"));
  q.bind_text(1, name);
  STORE_TRY(row, q.step());
  if (!row) return std::optional<std::pair<std::int64_t, bool>>();
  std::pair<std::int64_t, bool> found{q.integer(0), q.integer(1) != 0};
  STORE_CHECK_ROW(q);
  return std::optional<std::pair<std::int64_t, bool>>(found);
}

// Each row of the page is one pair of source and URL, however many columns it has. One query
// counts the pairs, a second fetches the requested page of them, and then one query per row
// fetches its cells. Text from the caller reaches SQL only as bound parameters; the strings joined
// into the statements are fixed fragments and parameter numbers.
StoreResult<ImportedRowsPage> imported_rows(CrawlAccess& crawl,
                                            const std::optional<std::string>& source,
                                            ImportedRowFilter filter,
                                            const std::optional<std::string>& sort, bool descending,
                                            std::uint64_t offset, std::uint64_t limit) {
  STORE_TRY(lease, flushed_read(crawl));
  sqlite3* db = lease.db();
  const std::string direction = descending ? "DESC" : "ASC";

  std::vector<SqlValue> params;
  std::string where = "1=1";
  if (source) {
    // The source has to be the first parameter pushed, as the clause below names it ?1.
    params.push_back(SqlValue::of_text(*source));
    where += " AND v.source=?1";
  }
  if (filter == ImportedRowFilter::matched)
    where += " AND EXISTS(SELECT 1 FROM pages p WHERE p.url=v.url)";
  else if (filter == ImportedRowFilter::not_in_crawl)
    where += " AND NOT EXISTS(SELECT 1 FROM pages p WHERE p.url=v.url)";
  // Shared by the count and the page query, so the total obeys the same filter as the rows. The
  // grouping turns three values of one URL in one source into one row.
  const std::string body = "FROM import_values v WHERE " + where + " GROUP BY v.source, v.url";

  // Each ordering ends up covering both URL and source, which leaves no ties between rows, so
  // successive offsets neither repeat nor skip a row while the data stays the same.
  std::string order = "v.url ASC, v.source ASC";
  // Copied because the count query takes only the source, while the page query adds a sort key, a
  // limit and an offset.
  std::vector<SqlValue> page_params = params;
  // A missing or blank sort keeps the default order. The built-in names below are tested first, so
  // an imported column called "url" or "status" cannot be sorted by under that name.
  std::string_view key = sort ? core::text::trim_white_space(*sort) : std::string_view();
  if (key == "url") {
    order = "v.url " + direction + ", v.source ASC";
  } else if (key == "source") {
    order = "v.source " + direction + ", v.url ASC";
  } else if (key == "status" || key == "matched") {
    order = "matched " + direction + ", v.url ASC, v.source ASC";
  } else if (!key.empty()) {
    STORE_TRY(found, find_import_column(db, std::string(key)));
    if (!found)
      return core::fail(
          storage_error("cannot sort by '" + std::string(key) + "': not an imported column"));
    // Each row's own source decides where its column of that name sits, and
    // whether it compares as a number or as text.
    page_params.push_back(SqlValue::of_text(std::string(key)));
    // The number follows from what was pushed so far: ?2 when a source was given, ?1 otherwise.
    const std::string k = "?" + std::to_string(page_params.size());
    // If a source repeats the name, its first column counts. A row without such a value sorts as
    // NULL, which SQLite puts first in ascending and last in descending order.
    order =
        "(SELECT CASE WHEN c.numeric<>0 THEN sv.number ELSE sv.text END FROM import_columns c "
        "JOIN import_values sv ON sv.source=c.source AND sv.position=c.position WHERE "
        "c.source=v.source AND c.name=" +
        k + " AND sv.url=v.url ORDER BY c.position LIMIT 1) " + direction +
        ", v.url ASC, v.source ASC";
  }

  ImportedRowsPage page;
  STORE_TRY(count, Query::prepare(db, "SELECT COUNT(*) FROM (SELECT 1 " + body + ")"));
  count.bind_all(params);
  STORE_TRY(total, count.single_int());
  // Counted without limit and offset, so it is the size of the whole filtered result, not of this
  // page.
  page.total = non_negative(total);

  page_params.push_back(
      SqlValue::of_int(static_cast<std::int64_t>(std::min(limit, MAX_IMPORTED_ROWS))));
  page_params.push_back(SqlValue::of_int(cap_i64(offset)));
  // Limit and offset are the last two parameters. With a source and an imported sort column n is
  // 4, giving LIMIT ?3 OFFSET ?4; with neither it is 2, giving LIMIT ?1 OFFSET ?2.
  const std::size_t n = page_params.size();
  STORE_TRY(rows, Query::prepare(db,
                                 "SELECT v.source, v.url, EXISTS(SELECT 1 FROM pages p WHERE "
                                 "p.url=v.url) AS matched " +
                                     body + " ORDER BY " + order + " LIMIT ?" +
                                     std::to_string(n - 1) + " OFFSET ?" + std::to_string(n)));
  rows.bind_all(page_params);
  for (;;) {
    STORE_TRY(row, rows.step());
    if (!row) break;
    ImportedRow r{rows.text(0), rows.text(1), rows.integer(2) != 0, {}};
    // A damaged row passed over here is still part of page.total, so a page can hold fewer rows
    // than the total suggests.
    STORE_CHECK_ROW_OR_PASS_OVER(rows, crawl, kDamagedImport, RowPage{1, -1});
    page.rows.push_back(std::move(r));
  }
  for (ImportedRow& r : page.rows) {
    STORE_TRY(cells, Query::prepare(db,
                                    "SELECT text, number FROM import_values WHERE source=?1 AND "
                                    "url=?2 ORDER BY position"));
    cells.bind_text(1, r.source).bind_text(2, r.url);
    for (;;) {
      STORE_TRY(row, cells.step());
      if (!row) break;
      // Appended before the damage check, so that back() below is this very cell and blanking it
      // keeps the later cells in place.
      r.values.push_back({cells.text(0), cells.opt_real(1)});
      // The cells are positional: one that does not read stays, empty.
      if (auto damaged = cells.take_damage(kDamagedImport)) {
        damaged->url = r.url;
        crawl.report_damaged(std::move(*damaged));
        r.values.back() = {};
      }
      STORE_CHECK_ROW(cells);
    }
  }
  return page;
}

// Apart from the sources, the counts are of pairs of source and URL: one URL imported by two
// sources counts twice. Each pair either has a page or has none, so the last two counts split the
// second between them.
StoreResult<ImportCounts> import_counts(CrawlAccess& crawl) {
  STORE_TRY(lease, flushed_read(crawl));
  const char* statements[] = {
      "SELECT COUNT(*) FROM import_sources",
      "SELECT COUNT(*) FROM (SELECT 1 FROM import_values GROUP BY source, url)",
      "SELECT COUNT(*) FROM (SELECT 1 FROM import_values v WHERE EXISTS(SELECT 1 FROM pages p "
      "WHERE p.url=v.url) GROUP BY v.source, v.url)",
      "SELECT COUNT(*) FROM (SELECT 1 FROM import_values v WHERE NOT EXISTS(SELECT 1 FROM pages p "
      "WHERE p.url=v.url) GROUP BY v.source, v.url)"};
  // Filled in the order of the statements, which must stay the order in which ImportCounts is
  // initialised below.
  std::uint64_t values[4] = {};
  for (int i = 0; i < 4; ++i) {
    STORE_TRY(q, Query::prepare(lease.db(), statements[i]));
    STORE_TRY(n, q.single_int());
    values[i] = non_negative(n);
  }
  return ImportCounts{values[0], values[1], values[2], values[3]};
}

// Maps each URL to its number in the priority column. The map is empty, without an error, when no
// priority is set or its source or column is gone.
StoreResult<std::map<std::string, double>> priority_values(CrawlAccess& crawl) {
  std::map<std::string, double> out;
  STORE_TRY(ref, import_priority(crawl));
  if (!ref) return out;
  STORE_TRY(columns, import_columns(crawl, ref->source));
  std::optional<std::size_t> index;
  // The first column with the name wins. Its index serves as the position because import_columns
  // keeps a blank in place of a damaged column.
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].name == ref->column) {
      index = i;
      break;
    }
  }
  if (!index) return out;
  STORE_CHECK(all_import_values(crawl, [&](const ImportValue& v) {
    // The walk covers all sources, hence the test on the source. A value without a number is left
    // out rather than entered as 0.
    if (v.source == ref->source && v.position == *index && v.number) out[v.url] = *v.number;
    return true;
  }));
  return out;
}

}  // namespace quarnel::store
