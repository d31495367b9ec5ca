// Writing page records into the buffer and reading stored records and HTML.
#include "core/encoding/utf8.h"
#include "store/codec.h"
#include "store/crawl_file.h"
#include "store/page_blob.h"

namespace quarnel::store {

// The record is encoded before anything reaches the buffer, so a record that fails to encode
// leaves the buffer as it was. store_html() is asked for each page, which is why a changed setting
// takes effect with the next write.
StoreResult<void> CrawlFile::write_page(const core::PageRecord& record) {
  auto page = prepare_page(record, store_html());
  if (!page) return core::fail(std::move(page).error());
  return buffer_page(std::move(*page));
}

// The summary is handed on with the page, so that all_page_summaries can later serve this page
// without decoding its record.
StoreResult<void> CrawlFile::write_page(const core::PageRecord& record, std::vector<std::uint8_t> summary) {
  auto page = prepare_page(record, store_html(), std::move(summary));
  if (!page) return core::fail(std::move(page).error());
  return buffer_page(std::move(*page));
}

// The caller keeps its links: they are copied into the pending form and given to the buffer as one
// batch. An empty span succeeds without touching the buffer.
StoreResult<void> CrawlFile::write_links(std::span<const core::Link> links) {
  if (links.empty()) return {};
  std::vector<PendingLink> copies;
  copies.reserve(links.size());
  for (const core::Link& link : links) copies.push_back(pending_link(link));
  return buffer_links(std::move(copies));
}

namespace {

// Turns the comma-separated column list into qualified names with a comma in front of each, so the
// result can be put directly after the other columns of a SELECT. For example, "a,b" with table
// "p" gives ",p.a,p.b": the first round takes "a" and leaves "b", the second finds no comma, takes
// the rest and ends the loop.
std::string site_value_selection(std::string_view table) {
  std::string out;
  std::string_view columns = site_value_columns();
  while (!columns.empty()) {
    const auto comma = columns.find(',');
    out += ',';
    out += table;
    out += '.';
    out += columns.substr(0, comma);
    columns = comma == std::string_view::npos ? std::string_view() : columns.substr(comma + 1);
  }
  return out;
}

}  // namespace

// Pending pages are flushed first, so a page written a moment ago is found. None means that the
// URL has no record or that its record does not decode; the latter is also reported as damaged.
// Only failures of the database itself come back as errors.
StoreResult<std::optional<core::PageRecord>> CrawlFile::page_record(std::string_view url) {
  if (auto r = flush_pending(); !r) return core::fail(std::move(r).error());
  auto connection = read_connection();
  if (!connection) return core::fail(std::move(connection).error());
  const bool site = rows_hold_site_values();
  // Built once and kept, as the text does not depend on the call. The LEFT JOIN keeps a record
  // whose pages row is missing; its site columns are then NULL.
  static const std::string with_site = "SELECT b.data, u.id" + site_value_selection("p") +
                                       " FROM urls u JOIN page_blobs b ON b.id=u.id LEFT JOIN pages p ON "
                                       "p.id=u.id WHERE u.url=?1";
  auto query = (*connection)->cached(
      site ? std::string_view(with_site)
           : std::string_view("SELECT b.data, u.id FROM urls u JOIN page_blobs b ON b.id=u.id WHERE u.url=?1"));
  if (!query) return core::fail(storage_error(query.error()));
  QUARNEL_TRY_STORE((*query)->bind(1, url));
  auto row = (*query)->step();
  if (!row) return core::fail(storage_error(row.error()));
  if (!*row) return std::optional<core::PageRecord>();
  auto record = decode_page_record((*query)->column_blob(0));
  if (!record) {
    report_damaged_record((*query)->column_int64(1), std::string(url), record.error());
    return std::optional<core::PageRecord>();
  }
  // Column 2 is the first site value. NULL there means that the row has none, and the record keeps
  // the values from its own JSON instead of having them overwritten with nothing.
  if (site && !(*query)->column_is_null(2)) apply_site_values(*record, read_site_values(**query, 2));
  return std::optional<core::PageRecord>(std::move(*record));
}

// Hands over records still encoded, in id order, so the visitor decides whether and where to
// decode. Both forms of the query must start with the id and the blob, with the site values from
// column 2 on, because walk_page_blobs reads by position.
StoreResult<void> CrawlFile::all_page_blobs(const std::function<bool(StoredPage page)>& visitor) {
  const bool site = rows_hold_site_values();
  return walk_page_blobs(site ? "SELECT b.id, b.data" + site_value_selection("p") +
                                    " FROM page_blobs b LEFT JOIN pages p ON p.id=b.id ORDER BY b.id"
                              : std::string("SELECT b.id, b.data FROM page_blobs b ORDER BY b.id"),
                         site, visitor);
}

StoreResult<void> CrawlFile::all_page_records_by_url(const std::function<bool(core::PageRecord)>& visitor) {
  // The URL table leads: its unique index gives the order without a sort,
  // also while a crawl runs without the pages rows' URL index, and each
  // record is then found by its id.
  const bool site = rows_hold_site_values();
  // SQLite does not reorder the tables of a CROSS JOIN, so urls stays the outer loop. With a plain
  // JOIN the planner could start from page_blobs and would then have to sort.
  const std::string sql = site ? "SELECT b.id, b.data" + site_value_selection("p") +
                                     " FROM urls u CROSS JOIN page_blobs b ON b.id=u.id LEFT JOIN pages p ON "
                                     "p.id=b.id ORDER BY u.url"
                               : std::string("SELECT b.id, b.data FROM urls u CROSS JOIN page_blobs b ON b.id=u.id "
                                             "ORDER BY u.url");
  return walk_page_blobs(sql, site, [&](StoredPage page) {
    auto record = decode_or_skip(page);
    // A record that did not decode has already been reported, so it answers true and the walk goes
    // on; the visitor never sees it.
    return !record || visitor(std::move(*record));
  });
}

// Shared by the walks in id order and in URL order, which differ only in their SQL. The flush
// comes before the query so that pages pending at the start are included. The visitor ends the
// walk by returning false, which counts as success just as reaching the last row does.
StoreResult<void> CrawlFile::walk_page_blobs(const std::string& sql, bool site,
                                             const std::function<bool(StoredPage page)>& visitor) {
  if (auto r = flush_pending(); !r) return r;
  auto connection = read_connection();
  if (!connection) return core::fail(std::move(connection).error());
  auto query = (*connection)->prepare(sql);
  if (!query) return core::fail(storage_error(query.error()));
  for (;;) {
    auto row = (*query)->step();
    if (!row) return core::fail(storage_error(row.error()));
    if (!*row) return {};
    // The stored type is checked before the value is read, because SQLite would hand over text as
    // bytes just as readily. The query does not select the URL, so the row is reported by id
    // alone, and the walk continues with the next one.
    if ((*query)->column_type(1) != sqlite::SQLITE_BLOB_TYPE) {
      report_damaged_record((*query)->column_int64(0), {}, StoreError::storage(std::string(kNotABlob)));
      continue;
    }
    // The page carries a plain pointer to this file so that a later decode can report damage. A
    // visitor that keeps pages or passes them to another thread must therefore not let them
    // outlive the file.
    StoredPage page{(*query)->column_int64(0), (*query)->column_blob(1), std::nullopt, this};
    if (site && !(*query)->column_is_null(2)) page.site = read_site_values(**query, 2);
    if (!visitor(std::move(page))) return {};
  }
}

// The decoding form of all_page_blobs: records arrive in id order, with damaged ones reported and
// left out.
StoreResult<void> CrawlFile::all_page_records(
    const std::function<bool(core::PageRecord)>& visitor) {
  return all_page_blobs([&](StoredPage page) {
    auto record = decode_or_skip(page);
    return !record || visitor(std::move(*record));
  });
}

// Each page handed over carries either its stored summary or, failing that, its decoded record, so
// the visitor has to be ready for both. In files whose rows do not hold site values the query
// selects NULL as the summary, and every page takes the second way.
StoreResult<void> CrawlFile::all_page_summaries(const std::function<bool(StoredSummary&)>& visitor) {
  if (auto r = flush_pending(); !r) return r;
  auto connection = read_connection();
  if (!connection) return core::fail(std::move(connection).error());
  const bool site = rows_hold_site_values();
  // Records are read only for pages stored without a summary, one by one:
  // joining their table would read every record. Pages without a record
  // are not pages the analysis knows.
  const std::string sql = "SELECT p.id, p.url" + site_value_selection("p") +
                          (site ? ", s.data FROM pages p LEFT JOIN page_summaries s ON s.id=p.id"
                                        : ", NULL FROM pages p") +
                          " ORDER BY p.id";
  auto query = (*connection)->prepare(sql);
  if (!query) return core::fail(storage_error(query.error()));
  auto blob = (*connection)->prepare("SELECT data FROM page_blobs WHERE id=?1");
  if (!blob) return core::fail(storage_error(blob.error()));
  // The summary stands after the id, the URL and the nine site values: 2 + 9 = 11. Adding or
  // removing a column in site_value_columns moves it, and this number has to follow.
  constexpr int kSummary = 11;
  for (;;) {
    auto row = (*query)->step();
    if (!row) return core::fail(storage_error(row.error()));
    if (!*row) return {};
    sqlite::Statement& q = **query;
    StoredSummary page;
    page.id = q.column_int64(0);
    if (!q.column_is_null(kSummary)) {
      page.summary = q.column_blob(kSummary);
    } else {
      sqlite::Statement& b = **blob;
      // The statement is used again for each page without a summary. SQLite refuses to bind to a
      // statement that has been stepped and not reset, so the reset has to come before the bind.
      b.reset();
      QUARNEL_TRY_STORE(b.bind(1, page.id));
      auto found = b.step();
      if (!found) return core::fail(storage_error(found.error()));
      if (!*found) continue;
      auto record = decode_page_record(b.column_blob(0));
      // A damaged record costs only its own page: it is reported with its URL and the walk
      // continues.
      if (!record) {
        report_damaged_record(page.id, q.column_text(1), record.error());
        continue;
      }
      page.record = std::move(*record);
    }
    page.url = q.column_text(1);
    page.site = read_site_values(q, 2);
    // page.site is filled in either case, but it is laid over the record only if the rows really
    // hold site values. Otherwise the record's own values would be replaced by columns that do not
    // carry them.
    if (page.record && site) apply_site_values(*page.record, page.site);
    // The page is passed by mutable reference and built anew for each row, so the visitor may move
    // its parts out.
    if (!visitor(page)) return {};
  }
}

// Visits every known URL, also those that were never crawled, in id order. This is how a caller
// gets from a URL to the id that the link walks and update_site_values work with.
StoreResult<void> CrawlFile::all_urls(const std::function<bool(std::int64_t id, std::string_view url)>& visitor) {
  if (auto r = flush_pending(); !r) return r;
  auto connection = read_connection();
  if (!connection) return core::fail(std::move(connection).error());
  auto query = (*connection)->prepare("SELECT id, url FROM urls ORDER BY id");
  if (!query) return core::fail(storage_error(query.error()));
  for (;;) {
    auto row = (*query)->step();
    if (!row) return core::fail(storage_error(row.error()));
    if (!*row) return {};
    const sqlite::Statement& q = **query;
    // The view points into the current row of the statement and is gone after the next step, so a
    // visitor that wants to keep the URL has to copy it.
    if (!visitor(q.column_int64(0), q.column_text_view(1))) return {};
  }
}

// Gives links as pairs of URL ids without any text, which spares a join to the URL table for each
// link. The kind is passed on as the number stored in the row, and any nofollow other than 0
// counts as true.
StoreResult<void> CrawlFile::all_link_ids(const std::function<bool(const LinkIds&)>& visitor) {
  if (auto r = flush_pending(); !r) return r;
  auto connection = read_connection();
  if (!connection) return core::fail(std::move(connection).error());
  auto query = (*connection)->prepare("SELECT from_id, to_id, kind, nofollow FROM links ORDER BY rowid");
  if (!query) return core::fail(storage_error(query.error()));
  for (;;) {
    auto row = (*query)->step();
    if (!row) return core::fail(storage_error(row.error()));
    if (!*row) return {};
    const sqlite::Statement& q = **query;
    if (!visitor(LinkIds{q.column_int64(0), q.column_int64(1), q.column_int64(2), q.column_int64(3) != 0})) return {};
  }
}

// Walks the links of one kind that have a text, in the same rowid order as all_link_ids. The kind
// is translated by core::link_kind_number, since the column holds numbers.
StoreResult<void> CrawlFile::all_link_anchors(core::LinkKind kind,
                                              const std::function<bool(const LinkAnchor&)>& visitor) {
  if (auto r = flush_pending(); !r) return r;
  auto connection = read_connection();
  if (!connection) return core::fail(std::move(connection).error());
  // `anchor <> ''` also leaves out the links without one (NULL).
  auto query = (*connection)->prepare("SELECT from_id, to_id, anchor FROM links WHERE kind=?1 AND anchor<>'' "
                                      "ORDER BY rowid");
  if (!query) return core::fail(storage_error(query.error()));
  if (auto bound = (*query)->bind(1, static_cast<std::int64_t>(core::link_kind_number(kind))); !bound) {
    return core::fail(storage_error(bound.error()));
  }
  for (;;) {
    auto row = (*query)->step();
    if (!row) return core::fail(storage_error(row.error()));
    if (!*row) return {};
    const sqlite::Statement& q = **query;
    if (!visitor(LinkAnchor{q.column_int64(0), q.column_int64(1), q.column_text_view(2)})) return {};
  }
}

// Passes all rows as a single slice. `given` makes the second call answer false and so ends the
// loop; with no rows the first call already does, and no transaction is begun.
StoreResult<void> CrawlFile::update_site_values(std::span<const std::pair<std::int64_t, SiteValues>> rows) {
  bool given = false;
  return update_site_values_in_slices([&](std::vector<std::pair<std::int64_t, SiteValues>>& slice) {
    if (given || rows.empty()) return false;
    given = true;
    slice.assign(rows.begin(), rows.end());
    return true;
  });
}

// Writes the site values of many pages while holding only one slice in memory. The writer is
// locked from before the first call of `next` until the end, and from the second call on `next`
// runs inside the open transaction, so it should do no more than fill the slice.
StoreResult<void> CrawlFile::update_site_values_in_slices(
    const std::function<bool(std::vector<std::pair<std::int64_t, SiteValues>>&)>& next) {
  auto writer = lock_writer_internal();
  if (!writer) return core::fail(std::move(writer).error());
  // Pages still in the buffer have no row that an UPDATE could reach. Without this flush their
  // values would be lost without an error.
  if (auto r = flush(*writer); !r) return r;
  sqlite::Connection& db = writer->connection();
  if (auto r = ensure_analysis_tables(db); !r) return r;
  std::vector<std::pair<std::int64_t, SiteValues>> slice;
  // The first slice is fetched before the transaction begins, so a caller with nothing to write
  // does not cause one. This is also why the loop below tests at its end.
  if (!next(slice)) return {};
  // One transaction spans all slices. An error in any of them returns before the commit, so
  // readers do not get to see some pages with new values and others with old ones.
  auto transaction = sqlite::Transaction::begin(db);
  if (!transaction) return core::fail(storage_error(transaction.error()));
  auto update = db.cached(site_values_update_sql());
  if (!update) return core::fail(storage_error(update.error()));
  do {
    for (const auto& [id, values] : slice) {
      sqlite::Statement& s = **update;
      QUARNEL_TRY_STORE(s.bind(1, id));
      QUARNEL_TRY_STORE(bind_site_values(s, values));
      QUARNEL_TRY_STORE(s.run());
      // Makes the statement ready for the next row's values, which cannot be bound while it is
      // still in its finished run.
      s.reset();
    }
    // Emptied before it is handed out again, so that a `next` which appends does not write the
    // previous rows a second time. The vector keeps its capacity for the next slice.
    slice.clear();
  } while (next(slice));
  QUARNEL_TRY_STORE(transaction->commit());
  return {};
}

// Decodes whichever parts are present; one that does not decode fails the whole result. A missing
// rendering stays nullopt, while a missing body is simply empty, so the caller cannot tell it from
// a stored body of no bytes.
StoreResult<StoredHtml> decode_stored_html(const EncodedHtml& encoded) {
  StoredHtml html;
  if (encoded.body) {
    auto body = decode_blob(*encoded.body);
    if (!body) return core::fail(std::move(body).error());
    html.body = std::move(*body);
  }
  if (encoded.rendered) {
    auto rendered = decode_blob(*encoded.rendered);
    if (!rendered) return core::fail(std::move(rendered).error());
    std::string text(rendered->begin(), rendered->end());
    // A blob can inflate without error and still hold bytes that are not text. The check is made
    // for the rendering alone, because the body is kept in the page's own encoding and need not be
    // UTF-8.
    if (!core::is_valid_utf8(text)) {
      return core::fail(StoreError::storage("rendered HTML is not valid UTF-8"));
    }
    html.rendered = std::move(text);
  }
  return html;
}

namespace {

// The (body, rendered) columns of a page_html row from `first` on.
EncodedHtml encoded_html(sqlite::Statement& row, int first) {
  EncodedHtml html;
  // NULL means that this part was not stored and leaves the optional unset. A blob that is there
  // is taken over still encoded, whatever its length.
  if (!row.column_is_null(first)) html.body = row.column_blob(first);
  if (!row.column_is_null(first + 1)) html.rendered = row.column_blob(first + 1);
  return html;
}

}  // namespace

// None covers three cases: an unknown URL, a page stored without HTML, and HTML that does not
// decode. The third is also put on the list of damaged records, marked with kDamagedHtml so that
// it is not mistaken for a damaged page record.
StoreResult<std::optional<CrawlFile::StoredHtml>> CrawlFile::page_html(std::string_view url) {
  if (auto r = flush_pending(); !r) return core::fail(std::move(r).error());
  auto connection = read_connection();
  if (!connection) return core::fail(std::move(connection).error());
  auto query = (*connection)->cached(
      "SELECT h.body, h.rendered, u.id FROM urls u JOIN page_html h ON h.id=u.id WHERE u.url=?1");
  if (!query) return core::fail(storage_error(query.error()));
  QUARNEL_TRY_STORE((*query)->bind(1, url));
  auto row = (*query)->step();
  if (!row) return core::fail(storage_error(row.error()));
  if (!*row) return std::optional<StoredHtml>();
  auto html = decode_stored_html(encoded_html(**query, 0));
  if (!html) {
    report_damaged(DamagedRecord{(*query)->column_int64(2), std::string(url), html.error().message,
                                 std::string(kDamagedHtml)});
    return std::optional<StoredHtml>();
  }
  return std::optional<StoredHtml>(std::move(*html));
}

StoreResult<void> CrawlFile::all_page_blobs_with_html(
    const std::function<bool(StoredPage page, std::optional<EncodedHtml> html)>& visitor) {
  if (auto r = flush_pending(); !r) return r;
  auto connection = read_connection();
  if (!connection) return core::fail(std::move(connection).error());
  const bool site = rows_hold_site_values();
  // The columns are the id, the record, the body, the rendering and a flag for the HTML row, 0 to
  // 4, and then the site values if there are any. With these last, the first five keep their
  // places in both forms of the query.
  auto query = (*connection)->prepare(
      "SELECT b.id, b.data, h.body, h.rendered, h.id IS NOT NULL" +
      (site ? site_value_selection("p") + " FROM page_blobs b LEFT JOIN pages p ON p.id=b.id"
            : std::string(" FROM page_blobs b")) +
      " LEFT JOIN page_html h ON h.id=b.id ORDER BY b.id");
  if (!query) return core::fail(storage_error(query.error()));
  for (;;) {
    auto row = (*query)->step();
    if (!row) return core::fail(storage_error(row.error()));
    if (!*row) return {};
    if ((*query)->column_type(1) != sqlite::SQLITE_BLOB_TYPE) {
      report_damaged_record((*query)->column_int64(0), {}, StoreError::storage(std::string(kNotABlob)));
      continue;
    }
    StoredPage page{(*query)->column_int64(0), (*query)->column_blob(1), std::nullopt, this};
    if (site && !(*query)->column_is_null(5)) page.site = read_site_values(**query, 5);
    std::optional<EncodedHtml> html;
    // The flag tells a page without an HTML row, which gives none, from one whose row exists with
    // both parts NULL, which gives an EncodedHtml with nothing in it.
    if ((*query)->column_int64(4) != 0) html = encoded_html(**query, 2);
    if (!visitor(std::move(page), std::move(html))) return {};
  }
}

// None if the facts were never set. The stored text is parsed on each call, and text that does not
// parse is answered as none too, so a damaged value does not stop the caller.
StoreResult<std::optional<core::SiteFacts>> CrawlFile::site_facts() {
  if (auto r = flush_pending(); !r) return core::fail(std::move(r).error());
  auto connection = read_connection();
  if (!connection) return core::fail(std::move(connection).error());
  auto text = get_meta(**connection, core::kMetaSiteFacts);
  if (!text) return core::fail(std::move(text).error());
  if (!*text) return std::optional<core::SiteFacts>();
  return core::read_stored_site_facts(**text);
}

// Written directly to the meta table under the writer lock and not through the page buffer, so the
// facts need no flush to be found.
StoreResult<void> CrawlFile::set_site_facts(const core::SiteFacts& facts) {
  auto writer = lock_writer_internal();
  if (!writer) return core::fail(std::move(writer).error());
  return put_meta(writer->connection(), core::kMetaSiteFacts, core::write_site_facts_json(facts));
}

// Nothing is flushed here: set_health_score writes straight to the meta table, so pending pages
// have no bearing on the answer.
StoreResult<std::optional<core::HealthRecord>> CrawlFile::health_score() {
  auto connection = read_connection();
  if (!connection) return core::fail(std::move(connection).error());
  auto text = get_meta(**connection, core::kMetaHealthScore);
  if (!text) return core::fail(std::move(text).error());
  if (!*text) return std::optional<core::HealthRecord>();
  return core::read_stored_health_record(**text);
}

StoreResult<std::optional<core::RenderTally>> CrawlFile::render_tally() {
  auto connection = read_connection();
  if (!connection) return core::fail(std::move(connection).error());
  auto text = get_meta(**connection, core::kMetaRenderTally);
  if (!text) return core::fail(std::move(text).error());
  if (!*text) return std::optional<core::RenderTally>();
  return core::read_stored_render_tally(**text);
}

StoreResult<std::optional<core::StartProblem>> CrawlFile::start_problem() {
  auto connection = read_connection();
  if (!connection) return core::fail(std::move(connection).error());
  auto text = get_meta(**connection, core::kMetaStartProblem);
  if (!text) return core::fail(std::move(text).error());
  if (!*text) return std::optional<core::StartProblem>();
  return core::read_stored_start_problem(**text);
}

// Passing nullopt removes the entry, after which start_problem answers none as if no problem had
// ever been set.
StoreResult<void> CrawlFile::set_start_problem(const std::optional<core::StartProblem>& problem) {
  auto writer = lock_writer_internal();
  if (!writer) return core::fail(std::move(writer).error());
  if (!problem) return delete_meta(writer->connection(), core::kMetaStartProblem);
  return put_meta(writer->connection(), core::kMetaStartProblem, core::write_start_problem_json(*problem));
}

// The text is stored as it is and not as JSON, so what get_meta finds is returned without parsing.
StoreResult<std::optional<std::string>> CrawlFile::run_error() {
  auto connection = read_connection();
  if (!connection) return core::fail(std::move(connection).error());
  return get_meta(**connection, kMetaRunError);
}

StoreResult<void> CrawlFile::set_run_error(const std::optional<std::string>& error) {
  auto writer = lock_writer_internal();
  if (!writer) return core::fail(std::move(writer).error());
  // Only nullopt clears the entry. An empty string is still a given error text and is stored under
  // the key.
  if (!error) return delete_meta(writer->connection(), kMetaRunError);
  return put_meta(writer->connection(), kMetaRunError, *error);
}

// Stores the record as the JSON that health_score parses back, under the writer lock and without
// flushing pending pages.
StoreResult<void> CrawlFile::set_health_score(const core::HealthRecord& record) {
  auto writer = lock_writer_internal();
  if (!writer) return core::fail(std::move(writer).error());
  return put_meta(writer->connection(), core::kMetaHealthScore,
                  core::write_health_record_json(record));
}

}  // namespace quarnel::store
