/*
 * Builds the SQL that lays out a crawl file's tables and indexes, and carries out the steps that
 * add to or convert an existing file. One ordered list, PAGE_COLUMNS, yields the pages table, its
 * default row, the list of columns to read and the insert and update statements, so their
 * positions agree. create_schema fills an empty database, while the other create functions and
 * give_meta_rowids can be run again on a file that already has what they make. The generated texts
 * and the default row are built on first use and then shared. The SQL functions at the end belong
 * to a single connection and must be registered before a statement that names them is prepared.
 */
#include "store/schema.h"

#include <sqlite3.h>

#include "core/text/unicode.h"
#include "core/url/iri_form.h"
#include "store/error_pages.h"

namespace quarnel::store {

// The order is a contract: code that binds or reads a row by position depends on it, so an entry
// moved or inserted shifts those after it. An entry too many fails to compile, but one too few
// leaves a blank entry at the end, so kPageColumnCount must change with the list. `id` is left
// out, because the generated statements put it first themselves.
const std::array<PageColumn, kPageColumnCount> PAGE_COLUMNS = {{
    {"url", "TEXT NOT NULL"},
    {"status", "INTEGER NOT NULL DEFAULT 0"},
    {"status_text", "TEXT"},
    {"resource_type", "INTEGER NOT NULL DEFAULT 0"},
    {"is_internal", "INTEGER NOT NULL DEFAULT 1"},
    {"is_https", "INTEGER NOT NULL DEFAULT 0"},
    {"depth", "INTEGER NOT NULL DEFAULT 0"},
    {"indexability", "INTEGER NOT NULL DEFAULT 0"},
    {"indexability_reason", "TEXT"},
    {"blocked", "INTEGER NOT NULL DEFAULT 0"},
    {"robots_flags", "INTEGER NOT NULL DEFAULT 0"},
    {"in_sitemap", "INTEGER NOT NULL DEFAULT 0"},
    {"content_type", "TEXT"},
    {"title", "TEXT"},
    {"title_len", "INTEGER"},
    {"title_px", "INTEGER"},
    {"meta_desc", "TEXT"},
    {"meta_desc_len", "INTEGER"},
    {"desc_px", "INTEGER"},
    {"h1", "TEXT"},
    {"h1_len", "INTEGER"},
    {"h2", "TEXT"},
    {"canonical", "TEXT"},
    {"lang", "TEXT"},
    {"word_count", "INTEGER"},
    {"size", "INTEGER NOT NULL DEFAULT 0"},
    {"response_ms", "INTEGER NOT NULL DEFAULT 0"},
    {"content_hash", "TEXT"},
    {"inlinks", "INTEGER NOT NULL DEFAULT 0"},
    {"unique_inlinks", "INTEGER NOT NULL DEFAULT 0"},
    {"outlinks", "INTEGER NOT NULL DEFAULT 0"},
    {"external_outlinks", "INTEGER NOT NULL DEFAULT 0"},
    {"link_score", "REAL"},
    {"redirect_url", "TEXT"},
    {"redirect_hops", "INTEGER NOT NULL DEFAULT 0"},
    {"duplicate_of", "TEXT"},
    {"near_duplicate_of", "TEXT"},
    {"near_duplicate_similarity", "REAL"},
    {"readability", "REAL"},
    {"error_kind", "TEXT"},
    {"crawled_at", "INTEGER NOT NULL DEFAULT 0"},
    {"toc_links", "INTEGER"},
    {"tables", "INTEGER"},
    {"lists", "INTEGER"},
}};

// The values a pages row has when nothing is known of it, read from the declarations, so that a
// default changed in PAGE_COLUMNS changes here too. The caller gets a copy and may fill it in. It
// has no `id`: index 0 is `url`.
std::array<sqlite::Value, kPageColumnCount> default_page_row() {
  static const std::array<sqlite::Value, kPageColumnCount> row = [] {
    std::array<sqlite::Value, kPageColumnCount> r;
    for (std::size_t i = 0; i < PAGE_COLUMNS.size(); ++i) {
      const std::string_view d = PAGE_COLUMNS[i].declaration;
      const auto at = d.find("DEFAULT ");
      if (at != std::string_view::npos) {
        // The 8 is the length of "DEFAULT " with its space: "INTEGER NOT NULL DEFAULT 1" leaves
        // "1", which gives the integer 1. A default must therefore be a whole number, as
        // std::stoll throws on a quoted text. This test comes before the one for NOT NULL, since
        // columns with a default are declared NOT NULL as well.
        r[i] = static_cast<std::int64_t>(std::stoll(std::string(d.substr(at + 8))));
      } else if (d.find("NOT NULL") != std::string_view::npos) {
        // Required but without a default: of the present columns only `url`. The empty text
        // satisfies NOT NULL, but the url column is also unique, so a second row left like this
        // would be refused.
        r[i] = std::string();
      } else {
        r[i] = sqlite::Null{};
      }
    }
    return r;
  }();
  return row;
}

// The column list for a SELECT: "id,url,status,...". Result columns count from 0 and `id` is the
// first, so PAGE_COLUMNS[i] is read from column i + 1: `url` from 1, `status` from 2.
const std::string& PAGE_ROW_COLUMNS() {
  static const std::string text = [] {
    std::string s = "id";
    for (const PageColumn& c : PAGE_COLUMNS) {
      s += ',';
      s += c.name;
    }
    return s;
  }();
  return text;
}

// Writes all columns of one row, found by its id. The parameters have the same numbers as in
// page_row_insert_sql, so the same binding serves both statements. An id that is not in the table
// changes no row and is no error.
const std::string& page_row_update_sql() {
  static const std::string text = [] {
    std::string s = "UPDATE pages SET ";
    for (std::size_t i = 0; i < PAGE_COLUMNS.size(); ++i) {
      if (i) s += ',';
      s += PAGE_COLUMNS[i].name;
      s += "=?";
      // Parameters count from 1 and ?1 is the id, hence i + 2: `url` (0) is ?2, `status` (1) is
      // ?3, and the last of the 44 columns (43) is ?45.
      s += std::to_string(i + 2);
    }
    s += " WHERE id=?1";
    return s;
  }();
  return text;
}

// A plain INSERT: an id or a url already in the table fails on its key instead of replacing the
// row. Each column is named, so a value left unbound goes in as NULL and not as the column's
// default, which a NOT NULL column refuses. default_page_row supplies values that avoid this.
const std::string& page_row_insert_sql() {
  static const std::string text = [] {
    std::string s = "INSERT INTO pages(id";
    for (const PageColumn& c : PAGE_COLUMNS) {
      s += ',';
      s += c.name;
    }
    s += ") VALUES(?1";
    for (std::size_t i = 0; i < PAGE_COLUMNS.size(); ++i) {
      s += ",?";
      s += std::to_string(i + 2);
    }
    s += ')';
    return s;
  }();
  return text;
}

namespace {

// `meta` keeps rowids: one of its values, the configuration, holds a list
// crawl's every start URL, and a table without rowids would read that whole
// row each time a lookup of any other key passes it.
constexpr const char* kBeforePages =
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);\n"
    "CREATE TABLE urls(id INTEGER PRIMARY KEY, url TEXT NOT NULL UNIQUE);\n";

// Run after the pages table is made, since the first two indexes are on it. `links` has no key, so
// a page may link to the same target several times and each link keeps its row. idx_frontier_q
// lets the entries of one state be read by depth and then by id without a sort. The CHECK on
// log_import's id allows one row at most, so a new import has to replace the old one.
constexpr const char* kAfterPages =
    "CREATE INDEX idx_pages_counts ON pages(is_internal, resource_type, status, indexability, "
    "robots_flags, blocked, is_https, in_sitemap);\n"
    "CREATE UNIQUE INDEX idx_pages_url ON pages(url);\n"
    "CREATE TABLE page_blobs(id INTEGER PRIMARY KEY, data BLOB NOT NULL);\n"
    "CREATE TABLE page_html(id INTEGER PRIMARY KEY, body BLOB, rendered BLOB);\n"
    "CREATE TABLE page_screens(id INTEGER PRIMARY KEY, png BLOB NOT NULL);\n"
    "CREATE TABLE links(\n"
    "  from_id INTEGER NOT NULL,\n"
    "  to_id INTEGER NOT NULL,\n"
    "  kind INTEGER NOT NULL,\n"
    "  anchor TEXT,\n"
    "  alt TEXT,\n"
    "  nofollow INTEGER NOT NULL DEFAULT 0,\n"
    "  position INTEGER NOT NULL DEFAULT 0,\n"
    "  path_type INTEGER NOT NULL DEFAULT 0,\n"
    "  target TEXT,\n"
    "  rel TEXT,\n"
    "  rendered_only INTEGER NOT NULL DEFAULT 0\n"
    ");\n"
    "CREATE INDEX idx_links_from ON links(from_id);\n"
    "CREATE INDEX idx_links_to ON links(to_id);\n"
    "CREATE TABLE issues(\n"
    "  issue_id TEXT NOT NULL,\n"
    "  url_id INTEGER NOT NULL,\n"
    "  detail TEXT NOT NULL DEFAULT '',\n"
    "  PRIMARY KEY(issue_id, url_id, detail)\n"
    ") WITHOUT ROWID;\n"
    "CREATE INDEX idx_issues_url ON issues(url_id);\n"
    "CREATE TABLE frontier(url_id INTEGER PRIMARY KEY, depth INTEGER NOT NULL, state INTEGER NOT "
    "NULL DEFAULT 0);\n"
    "CREATE INDEX idx_frontier_q ON frontier(state, depth, url_id);\n"
    "CREATE TABLE sitemap_urls(\n"
    "  url TEXT NOT NULL,\n"
    "  sitemap TEXT NOT NULL DEFAULT '',\n"
    "  lastmod TEXT,\n"
    "  changefreq TEXT,\n"
    "  priority REAL,\n"
    "  PRIMARY KEY(url, sitemap)\n"
    ") WITHOUT ROWID;\n"
    "CREATE TABLE link_opportunities(\n"
    "  source_id INTEGER NOT NULL,\n"
    "  target_id INTEGER NOT NULL,\n"
    "  keyword TEXT NOT NULL,\n"
    "  anchor TEXT NOT NULL,\n"
    "  context TEXT NOT NULL,\n"
    "  via_redirect INTEGER NOT NULL DEFAULT 0,\n"
    "  PRIMARY KEY(source_id, target_id)\n"
    ") WITHOUT ROWID;\n"
    "CREATE INDEX idx_linkopp_target ON link_opportunities(target_id);\n"
    "CREATE TABLE import_sources(\n"
    "  name TEXT PRIMARY KEY,\n"
    "  file TEXT NOT NULL,\n"
    "  imported_at INTEGER NOT NULL,\n"
    "  rows_read INTEGER NOT NULL,\n"
    "  rows_matched INTEGER NOT NULL,\n"
    "  rows_skipped INTEGER NOT NULL\n"
    ");\n"
    "CREATE TABLE import_columns(\n"
    "  source TEXT NOT NULL,\n"
    "  position INTEGER NOT NULL,\n"
    "  name TEXT NOT NULL,\n"
    "  numeric INTEGER NOT NULL,\n"
    "  PRIMARY KEY(source, position)\n"
    ");\n"
    "CREATE TABLE import_values(\n"
    "  source TEXT NOT NULL,\n"
    "  url TEXT NOT NULL,\n"
    "  position INTEGER NOT NULL,\n"
    "  text TEXT NOT NULL,\n"
    "  number REAL,\n"
    "  PRIMARY KEY(source, url, position)\n"
    ");\n"
    "CREATE INDEX idx_import_values_url ON import_values(url);\n"
    "CREATE INDEX idx_import_values_source ON import_values(source);\n"
    "CREATE TABLE log_import(\n"
    "  id INTEGER PRIMARY KEY CHECK(id=1),\n"
    "  imported_at INTEGER NOT NULL,\n"
    "  files TEXT NOT NULL,\n"
    "  lines_read INTEGER NOT NULL,\n"
    "  lines_parsed INTEGER NOT NULL,\n"
    "  lines_unreadable INTEGER NOT NULL,\n"
    "  bot_lines INTEGER NOT NULL,\n"
    "  other_host_lines INTEGER NOT NULL,\n"
    "  first INTEGER,\n"
    "  last INTEGER,\n"
    "  host TEXT NOT NULL,\n"
    "  urls_capped INTEGER NOT NULL\n"
    ");\n"
    "CREATE TABLE bot_hits(\n"
    "  url TEXT NOT NULL,\n"
    "  bot_id TEXT NOT NULL,\n"
    "  family TEXT NOT NULL,\n"
    "  hits INTEGER NOT NULL,\n"
    "  first INTEGER NOT NULL,\n"
    "  last INTEGER NOT NULL,\n"
    "  s2xx INTEGER NOT NULL,\n"
    "  s3xx INTEGER NOT NULL,\n"
    "  s4xx INTEGER NOT NULL,\n"
    "  s5xx INTEGER NOT NULL,\n"
    "  bytes INTEGER NOT NULL,\n"
    "  robots_blocked INTEGER NOT NULL,\n"
    "  PRIMARY KEY(url, bot_id)\n"
    ");\n"
    "CREATE INDEX idx_bot_hits_url ON bot_hits(url);\n"
    "CREATE INDEX idx_bot_hits_bot ON bot_hits(bot_id);\n"
    "CREATE TABLE bot_days(day TEXT NOT NULL, bot_id TEXT NOT NULL, hits INTEGER NOT NULL, "
    "PRIMARY KEY(day, bot_id));\n"
    "CREATE TABLE cards(\n"
    "  url TEXT PRIMARY KEY,\n"
    "  kind TEXT NOT NULL,\n"
    "  title TEXT,\n"
    "  missing_openai INTEGER NOT NULL DEFAULT 0,\n"
    "  missing_merchant INTEGER NOT NULL DEFAULT 0,\n"
    "  not_found INTEGER NOT NULL DEFAULT 0,\n"
    "  proposals INTEGER NOT NULL DEFAULT 0,\n"
    "  ready_openai INTEGER NOT NULL DEFAULT 0,\n"
    "  ready_merchant INTEGER NOT NULL DEFAULT 0,\n"
    "  has_html INTEGER NOT NULL DEFAULT 0,\n"
    "  internal_rank REAL,\n"
    "  priority REAL,\n"
    "  bot_hits INTEGER NOT NULL DEFAULT 0,\n"
    "  built_at INTEGER NOT NULL DEFAULT 0\n"
    ");\n"
    "CREATE TABLE card_props(\n"
    "  url TEXT NOT NULL,\n"
    "  key TEXT NOT NULL,\n"
    "  value TEXT NOT NULL,\n"
    "  evidence TEXT NOT NULL,\n"
    "  class TEXT NOT NULL,\n"
    "  status TEXT NOT NULL,\n"
    "  source TEXT NOT NULL,\n"
    "  proposed_by TEXT,\n"
    "  created_at INTEGER NOT NULL DEFAULT 0,\n"
    "  updated_at INTEGER NOT NULL DEFAULT 0,\n"
    "  PRIMARY KEY(url, key)\n"
    ");\n"
    "CREATE INDEX idx_card_props_status ON card_props(status);\n"
    "CREATE TABLE card_scenarios(\n"
    "  id TEXT PRIMARY KEY,\n"
    "  name TEXT NOT NULL,\n"
    "  need TEXT NOT NULL,\n"
    "  expected TEXT NOT NULL DEFAULT '[]',\n"
    "  must_not TEXT NOT NULL DEFAULT '[]',\n"
    "  scope TEXT,\n"
    "  draft INTEGER NOT NULL DEFAULT 0,\n"
    "  updated_at INTEGER NOT NULL DEFAULT 0\n"
    ");\n"
    "CREATE TABLE card_runs(\n"
    "  id TEXT PRIMARY KEY,\n"
    "  label TEXT NOT NULL,\n"
    "  started_at INTEGER NOT NULL DEFAULT 0\n"
    ");\n"
    "CREATE TABLE card_run_answers(\n"
    "  run_id TEXT NOT NULL,\n"
    "  scenario_id TEXT NOT NULL,\n"
    "  scenario_name TEXT NOT NULL,\n"
    "  ranking TEXT NOT NULL DEFAULT '[]',\n"
    "  missing TEXT NOT NULL DEFAULT '[]',\n"
    "  outcome TEXT NOT NULL,\n"
    "  grounded REAL NOT NULL DEFAULT 0,\n"
    "  created_at INTEGER NOT NULL DEFAULT 0,\n"
    "  PRIMARY KEY(run_id, scenario_id)\n"
    ");\n";

}  // namespace

// Its condition is the error pages query's own, word for word: SQLite
// reads a partial index only for a query whose condition it recognises.
constexpr const char* kErrorPagesIndexSql =
    "CREATE INDEX IF NOT EXISTS idx_error_pages ON pages(status, error_kind) WHERE "
    "status >= 400 OR (error_kind IS NOT NULL AND (status = 0 OR error_kind <> 'too_large'))";
// Stops the build when the index and the query's condition drift apart. Without it the mismatch
// would give no error: the query would merely stop using the index and read more of the table.
static_assert(std::string_view(kErrorPagesIndexSql).ends_with(kErrorPagesCondition));
// The index of files made when a page cut at the size limit counted as an
// error: no query reads it now, so it only costs its writes.
constexpr const char* kOldErrorPagesIndex = "idx_pages_errors";

// Not part of create_schema: create_accepted_tables adds these. The default url_id of 0 can be no
// page's id, as pages checks id > 0. issues_shelved has the columns and the key of `issues`, so a
// row fits either table unchanged.
const char* const kAcceptedTablesSql =
    "CREATE TABLE IF NOT EXISTS accepted(\n"
    "  rule TEXT NOT NULL,\n"
    "  url_id INTEGER NOT NULL DEFAULT 0,\n"
    "  note TEXT NOT NULL DEFAULT '',\n"
    "  at INTEGER NOT NULL DEFAULT 0,\n"
    "  PRIMARY KEY(rule, url_id)\n"
    ") WITHOUT ROWID;\n"
    "CREATE TABLE IF NOT EXISTS issues_shelved(\n"
    "  issue_id TEXT NOT NULL,\n"
    "  url_id INTEGER NOT NULL,\n"
    "  detail TEXT NOT NULL DEFAULT '',\n"
    "  PRIMARY KEY(issue_id, url_id, detail)\n"
    ") WITHOUT ROWID;\n";

// Shared by create_schema and create_analysis_tables, so that new files and older ones get the
// same table.
const char* const kPageSummariesSql =
    "CREATE TABLE IF NOT EXISTS page_summaries(id INTEGER PRIMARY KEY, data BLOB NOT NULL);\n";

// The tables without IF NOT EXISTS: run on a file that already has one of them, the script fails
// rather than taking an unknown layout for its own.
const std::string& schema_script() {
  static const std::string text = [] {
    std::string s = kBeforePages;
    s += "CREATE TABLE pages(\n  id INTEGER PRIMARY KEY,\n";
    for (const PageColumn& c : PAGE_COLUMNS) {
      s += "  ";
      s += c.name;
      s += ' ';
      s += c.declaration;
      s += ",\n";
    }
    // The constraint comes last so that every generated column line can end in a comma. It also
    // refuses an id of 0 or below, which leaves 0 free to mean no page.
    s += "  CHECK(id > 0)\n);\n";
    s += kAfterPages;
    return s;
  }();
  return text;
}

// Expects a database without these tables. It opens no transaction of its own, so unless the
// caller has one open, a failure part way leaves the statements before it in place. The error
// pages index comes after the script because it needs the pages table.
StoreResult<void> create_schema(sqlite::Connection& connection) {
  QUARNEL_TRY_STORE(connection.exec(schema_script()));
  QUARNEL_TRY_STORE(connection.exec(kErrorPagesIndexSql));
  QUARNEL_TRY_STORE(connection.exec(kPageSummariesSql));
  QUARNEL_TRY_STORE(connection.exec("PRAGMA application_id=1364348492"));
  QUARNEL_TRY_STORE(connection.exec("PRAGMA user_version=" + std::to_string(kSchemaVersion)));
  return {};
}

StoreResult<void> create_analysis_tables(sqlite::Connection& connection) {
  QUARNEL_TRY_STORE(connection.exec(kPageSummariesSql));
  return {};
}

// Judges by page_summaries alone. create_schema makes that table too, so the answer is true for a
// new file before any analysis has run.
StoreResult<bool> has_analysis_tables(sqlite::Connection& connection) {
  auto found = connection.query_int64(
      "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type='table' AND name='page_summaries')");
  if (!found) return core::fail(storage_error(found.error()));
  return *found != 0;
}

// The answer is a bit mask: bit i is set when kDeferredIndexes[i] is not in the file, and 0 means
// that none is missing. With the first and third missing it is 1 | 4 = 5. The bits follow the
// order of that array, and an unsigned of 32 bits has room for 32 entries.
StoreResult<unsigned> missing_deferred_indexes(sqlite::Connection& connection) {
  auto statement = connection.prepare("SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type='index' AND name=?1)");
  if (!statement) return core::fail(storage_error(statement.error()));
  unsigned missing = 0;
  for (std::size_t i = 0; i < std::size(kDeferredIndexes); ++i) {
    sqlite::Statement& s = **statement;
    // The one statement serves all names. After a step that gave a row it is still running, and
    // SQLite refuses to bind to it until it is reset.
    s.reset();
    QUARNEL_TRY_STORE(s.bind(1, kDeferredIndexes[i].name));
    auto row = s.step();
    if (!row) return core::fail(storage_error(row.error()));
    if (!*row || s.column_int64(0) == 0) missing |= 1u << i;
  }
  return missing;
}

StoreResult<void> create_accepted_tables(sqlite::Connection& connection) {
  QUARNEL_TRY_STORE(connection.exec(kAcceptedTablesSql));
  return {};
}

// create_schema does not make this table, so even a new file lacks it until this has run;
// has_frontier_redirects_table tells which is the case.
StoreResult<void> create_frontier_redirects_table(sqlite::Connection& connection) {
  QUARNEL_TRY_STORE(connection.exec(
      "CREATE TABLE IF NOT EXISTS frontier_redirects(url_id INTEGER PRIMARY KEY, hops INTEGER NOT NULL);\n"));
  return {};
}

// Converts a `meta` table made WITHOUT ROWID into the form create_schema makes. The caller must
// have no transaction open, since BEGIN inside another fails.
StoreResult<void> give_meta_rowids(sqlite::Connection& connection) {
  // sqlite_master keeps the text a table was created with, so the clause can be looked for there.
  // The table that replaces the old one lacks it, which is how a later call knows that the work is
  // done.
  constexpr const char* kWithoutRowids =
      "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type='table' AND name='meta' AND "
      "sql LIKE '%WITHOUT ROWID%')";
  auto without = connection.query_int64(kWithoutRowids);
  if (!without) return core::fail(storage_error(without.error()));
  // The usual case ends here without asking for the write lock, so a converted file can also be
  // opened while another program writes to it, or read-only.
  if (*without == 0) return {};
  // One transaction that holds the write lock from its start: a failure part
  // way leaves the old table as it was, and of two programs opening the file
  // at once only the first converts it.
  QUARNEL_TRY_STORE(connection.exec("BEGIN IMMEDIATE"));
  auto moved = [&]() -> sqlite::Result<void> {
    // Asked again under the write lock: another program may have converted the table between the
    // first look and BEGIN. Nothing is left to do then, and the COMMIT below ends an empty
    // transaction.
    auto still = connection.query_int64(kWithoutRowids);
    if (!still) return core::fail(still.error());
    if (*still == 0) return {};
    return connection.exec(
        "CREATE TABLE meta_rowids(key TEXT PRIMARY KEY, value TEXT);\n"
        "INSERT INTO meta_rowids(key, value) SELECT key, value FROM meta;\n"
        "DROP TABLE meta;\n"
        "ALTER TABLE meta_rowids RENAME TO meta;\n");
  }();
  // The lambda brings every failure inside the transaction to this one place. The result of
  // ROLLBACK is dropped so that the caller gets the error that caused it.
  if (!moved) {
    (void)connection.exec("ROLLBACK");
    return core::fail(storage_error(moved.error()));
  }
  QUARNEL_TRY_STORE(connection.exec("COMMIT"));
  return {};
}

// For files that exist already. IF NOT EXISTS goes by the name alone, so an index of this name
// with another condition would stay as it is: a changed condition needs a new name, and the old
// name dropped here.
StoreResult<void> create_error_pages_index(sqlite::Connection& connection) {
  QUARNEL_TRY_STORE(connection.exec(std::string("DROP INDEX IF EXISTS ") + kOldErrorPagesIndex));
  QUARNEL_TRY_STORE(connection.exec(kErrorPagesIndexSql));
  return {};
}

StoreResult<bool> has_frontier_redirects_table(sqlite::Connection& connection) {
  auto found = connection.query_int64(
      "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type='table' AND name='frontier_redirects')");
  if (!found) return core::fail(storage_error(found.error()));
  return *found != 0;
}

// The names of the indexes sort_index_sql made, with the prefix taken off, which gives the columns
// that already have one. A file without such indexes gives an empty set.
StoreResult<std::set<std::string>> load_sort_indexes(sqlite::Connection& connection) {
  auto statement = connection.prepare(
      "SELECT name FROM sqlite_master WHERE type='index' AND name LIKE 'idx_pages_s_%'");
  if (!statement) return core::fail(storage_error(statement.error()));
  std::set<std::string> names;
  for (;;) {
    auto row = (*statement)->step();
    if (!row) return core::fail(storage_error(row.error()));
    if (!*row) break;
    std::string name = (*statement)->column_text(0);
    std::string_view rest = name;
    while (rest.starts_with(kSortIndexPrefix)) rest.remove_prefix(kSortIndexPrefix.size());
    // `rest` points into `name`, which ends with this pass of the loop, so the set has to build a
    // string of its own from it.
    names.emplace(rest);
  }
  return names;
}

// The column goes into the SQL as it stands, unquoted, so it must be the name of a pages column,
// such as resolve_page_column returns. `title` gives an index idx_pages_s_title on pages(title).
std::string sort_index_sql(std::string_view column) {
  std::string s = "CREATE INDEX IF NOT EXISTS idx_pages_s_";
  s += column;
  s += "\n ON pages(";
  s += column;
  s += ')';
  return s;
}

// Turns a name from outside into a real column of pages, or none when it is unknown. The match is
// exact, case included: "address" gives "url", "title" gives itself, "Title" gives none. The view
// returned refers to the constant tables and not to the argument, so it stays valid after the
// argument is gone.
std::optional<std::string_view> resolve_page_column(std::string_view name) {
  // "id" stands here as its own alias because PAGE_COLUMNS does not list it, so the second loop
  // would not find it.
  static constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
      {"address", "url"},          {"size_bytes", "size"},
      {"status_code", "status"},   {"crawl_order", "id"},
      {"id", "id"},                {"response_time", "response_ms"},
      {"meta_description", "meta_desc"}, {"meta_description_length", "meta_desc_len"},
  };
  for (const auto& [alias, column] : kAliases) {
    if (name == alias) return column;
  }
  for (const PageColumn& c : PAGE_COLUMNS) {
    if (name == c.name) return c.name;
  }
  return std::nullopt;
}

namespace {

// SQLite's own lower() changes only ASCII letters, so text in other scripts needs this one. NULL
// stays NULL; a number is turned into its text first.
void unicode_lower(sqlite3_context* context, int, sqlite3_value** args) {
  if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
  // The byte count is asked for after sqlite3_value_text, because that call may convert the value
  // and the count must be that of the converted text. Taking the length from it also keeps text
  // with a zero byte whole.
  const std::string lower =
      core::text::to_lower(std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(args[0]))));
  // SQLITE_TRANSIENT makes SQLite copy the text before the call returns; `lower` is gone right
  // after.
  sqlite3_result_text(context, lower.data(), static_cast<int>(lower.size()), SQLITE_TRANSIENT);
}

// An address as a person reads it; most need no change and are passed on.
void iri_form(sqlite3_context* context, int, sqlite3_value** args) {
  // A value that is not text, NULL included, goes back with its type unchanged, whereas
  // unicode_lower would make text of a number.
  if (sqlite3_value_type(args[0]) != SQLITE_TEXT) {
    sqlite3_result_value(context, args[0]);
    return;
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
  const std::string_view url(text, static_cast<std::size_t>(sqlite3_value_bytes(args[0])));
  if (!core::may_have_iri_form(url)) {
    sqlite3_result_value(context, args[0]);
    return;
  }
  const std::string shown = core::iri_form(url);
  sqlite3_result_text(context, shown.data(), static_cast<int>(shown.size()), SQLITE_TRANSIENT);
}

}  // namespace

// SQLite keeps such functions per connection and not in the file, so each connection whose SQL
// uses them needs this call. SQLITE_DETERMINISTIC promises the same result for the same input,
// which an index on an expression requires; a function that read a setting or the clock would
// break that. SQLITE_INNOCUOUS lets views and triggers call them even where the schema is not
// trusted.
StoreResult<void> register_sql_functions(sqlite::Connection& connection) {
  constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  for (const auto& [name, function] : {std::pair{"unicode_lower", &unicode_lower}, std::pair{"iri_form", &iri_form}}) {
    // The 1 is the number of arguments: SQLite rejects a call with any other count, which is why
    // the functions read args[0] without checking how many they got.
    if (sqlite3_create_function_v2(connection.handle(), name, 1, kFlags, nullptr, function, nullptr, nullptr,
                                   nullptr) != SQLITE_OK) {
      return core::fail(StoreError::storage(sqlite3_errmsg(connection.handle())));
    }
  }
  return {};
}

}  // namespace quarnel::store
