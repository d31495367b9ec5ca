/*
 * Turns SQLite's C calls into result values and keeps the conversions that go with them: times,
 * limits, LIKE patterns, integer clamps. A statement is prepared, bound through chained calls,
 * then stepped; binds and column reads return no failure themselves but leave the first one in the
 * query. The next step returns that failure instead of advancing, so a caller that wants to tell a
 * damaged row from other failures has to ask for the damage after reading the row and before
 * stepping again.
 */
#include "store/query_support.h"

#include <limits>

#include "core/encoding/utf8.h"

namespace quarnel::store {

StoreError storage_error(std::string text) {
  return StoreError::storage(std::move(text));
}

namespace {
// 0001-01-01T00:00:00Z and 9999-12-31T23:59:59.999Z.
constexpr std::int64_t kMinMillis = -62135596800000;
constexpr std::int64_t kMaxMillis = 253402300799999;
}  // namespace

std::int64_t to_millis(DateTime t) {
  return t.time_since_epoch().count();
}

std::optional<DateTime> from_millis(std::int64_t ms) {
  if (ms < kMinMillis || ms > kMaxMillis) return std::nullopt;
  return DateTime(std::chrono::milliseconds(ms));
}

// Year 0 and 10000 alike come back as 1970-01-01T00:00:00Z, so a caller can't tell a bad value
// from a stored 0.
DateTime millis_or_epoch(std::int64_t ms) {
  return from_millis(ms).value_or(DateTime{});
}

std::optional<DateTime> positive_millis(std::int64_t ms) {
  if (ms <= 0) return std::nullopt;
  return from_millis(ms);
}

DateTime now_utc() {
  return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

// A plain cast would turn the largest unsigned value into -1, which SQLite reads as "no limit" in
// a LIMIT; capped, it becomes 9223372036854775807.
std::int64_t cap_i64(std::uint64_t n) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(n > kMax ? kMax : n);
}

// The outer parentheses keep the OR together when the condition is joined to others with AND.
// iri_form is not built into SQLite, so the connection needs it registered before such a statement
// is prepared.
std::string url_matches(std::string_view column, std::string_view placeholder) {
  const std::string c(column), p(placeholder);
  return "(" + c + " LIKE " + p + " ESCAPE '\\' OR iri_form(" + c + ") LIKE " + p + " ESCAPE '\\')";
}

std::string shown_url_order(std::string_view column) { return "iri_form(" + std::string(column) + ")"; }

std::string like_pattern(std::string_view text) {
  std::string out = "%";
  out.reserve(text.size() + 4);
  for (char c : text) {
    // The escape character is escaped too, or a backslash in the text would swallow the character
    // after it: 50%_a becomes %50\%\_a%. Empty text gives %%, which matches every text that isn't
    // NULL.
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  out += '%';
  return out;
}

StoreResult<Query> Query::prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    // Copied before the finalize, since SQLite may overwrite the connection's message on a later
    // call.
    std::string message = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    return core::fail(storage_error(std::move(message)));
  }
  return Query(db, stmt);
}

Query::Query(Query&& other) noexcept
    : db_(other.db_), stmt_(other.stmt_), error_(std::move(other.error_)) {
  // Leaves the source's destructor a null statement, which sqlite3_finalize ignores; otherwise
  // both objects would finalize the same one.
  other.stmt_ = nullptr;
}

Query& Query::operator=(Query&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    db_ = other.db_;
    stmt_ = other.stmt_;
    error_ = std::move(other.error_);
    other.stmt_ = nullptr;
  }
  return *this;
}

Query::~Query() {
  sqlite3_finalize(stmt_);
}

void Query::note(std::string message) {
  if (!error_) error_ = storage_error(std::move(message));
}

namespace {
bool bind_ok(int rc) {
  return rc == SQLITE_OK;
}
}  // namespace

// SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the view may end before the
// statement is stepped.
Query& Query::bind_text(int index, std::string_view text) {
  if (!bind_ok(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                   SQLITE_UTF8)))
    note(sqlite3_errmsg(db_));
  return *this;
}

Query& Query::bind_int(int index, std::int64_t value) {
  if (!bind_ok(sqlite3_bind_int64(stmt_, index, value))) note(sqlite3_errmsg(db_));
  return *this;
}

Query& Query::bind_real(int index, double value) {
  if (!bind_ok(sqlite3_bind_double(stmt_, index, value))) note(sqlite3_errmsg(db_));
  return *this;
}

Query& Query::bind_null(int index) {
  if (!bind_ok(sqlite3_bind_null(stmt_, index))) note(sqlite3_errmsg(db_));
  return *this;
}

Query& Query::bind_blob(int index, std::string_view bytes) {
  if (!bind_ok(sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT)))
    note(sqlite3_errmsg(db_));
  return *this;
}

Query& Query::bind_opt_text(int index, const std::optional<std::string>& text) {
  return text ? bind_text(index, *text) : bind_null(index);
}

Query& Query::bind_opt_real(int index, std::optional<double> value) {
  return value ? bind_real(index, *value) : bind_null(index);
}

// A null value takes up its placeholder as well: 5, null, "a" go to ?1, ?2 and ?3.
Query& Query::bind_all(const std::vector<SqlValue>& values) {
  int index = 1;
  for (const SqlValue& v : values) {
    switch (v.type) {
      case SqlValue::Type::null: bind_null(index); break;
      case SqlValue::Type::integer: bind_int(index, v.integer); break;
      case SqlValue::Type::real: bind_real(index, v.real); break;
      case SqlValue::Type::text: bind_text(index, v.text); break;
    }
    ++index;
  }
  return *this;
}

Query& Query::reset() {
  sqlite3_reset(stmt_);
  // sqlite3_reset keeps the old bindings; without this call, a placeholder not bound again would
  // carry the previous run's value instead of NULL.
  sqlite3_clear_bindings(stmt_);
  return *this;
}

StoreResult<bool> Query::step() {
  if (auto e = take_error()) return core::fail(std::move(*e));
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return core::fail(storage_error(sqlite3_errmsg(db_)));
}

StoreResult<std::int64_t> Query::run() {
  for (;;) {
    auto row = step();
    if (!row) return core::fail(std::move(row).error());
    if (!*row) break;
  }
  // SQLite counts the rows of the connection's latest INSERT, UPDATE or DELETE, so the number says
  // nothing after a SELECT.
  return static_cast<std::int64_t>(sqlite3_changes64(db_));
}

StoreResult<std::int64_t> Query::single_int() {
  auto row = step();
  if (!row) return core::fail(std::move(row).error());
  if (!*row) return core::fail(storage_error("query returned no rows"));
  std::int64_t v = integer(0);
  // Catches a cell that isn't an integer, such as the NULL that MAX gives over no rows, which
  // would otherwise pass as 0.
  if (auto e = take_error()) return core::fail(std::move(*e));
  return v;
}

bool Query::is_null(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

namespace {
const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}
}  // namespace

bool Query::expect(int column, int type, bool null_ok, const char* what) {
  int actual = sqlite3_column_type(stmt_, column);
  if (actual == type) return true;
  if (actual == SQLITE_NULL && null_ok) return false;
  // A REAL read accepts a stored integer, and sqlite3_column_double converts it: 3 reads as 3.0.
  // The reverse is refused, so 3.0 stored as a float fails an integer read.
  if (type == SQLITE_FLOAT && actual == SQLITE_INTEGER) return true;
  // Set just when this failure is the one that will be kept; after an earlier bind failure, the
  // mark would describe the wrong error.
  if (!error_) damaged_ = true;
  note(std::string("invalid column type ") + type_name(actual) + " at index " +
       std::to_string(column) + ", name " + (sqlite3_column_name(stmt_, column) ?: "?") +
       " (expected " + what + ")");
  return false;
}

std::string Query::text(int column) {
  if (!expect(column, SQLITE_TEXT, false, "Text")) return {};
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::string_view Query::text_view(int column) {
  if (!expect(column, SQLITE_TEXT, false, "Text")) return {};
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string_view();
}

std::optional<std::string> Query::opt_text(int column) {
  if (is_null(column)) return std::nullopt;
  return text(column);
}

std::int64_t Query::integer(int column) {
  if (!expect(column, SQLITE_INTEGER, false, "Integer")) return 0;
  return sqlite3_column_int64(stmt_, column);
}

std::optional<std::int64_t> Query::opt_integer(int column) {
  if (is_null(column)) return std::nullopt;
  return integer(column);
}

double Query::real(int column) {
  if (!expect(column, SQLITE_FLOAT, false, "Real")) return 0;
  return sqlite3_column_double(stmt_, column);
}

std::optional<double> Query::opt_real(int column) {
  if (is_null(column)) return std::nullopt;
  return real(column);
}

std::string Query::blob(int column) {
  if (!expect(column, SQLITE_BLOB, false, "Blob")) return {};
  // SQLite gives a null pointer for a blob of length zero, which becomes an empty string here.
  auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
  return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::optional<StoreError> Query::take_error() {
  auto e = std::move(error_);
  // Moving from an optional leaves it engaged, so without the reset the same failure would be
  // reported again.
  error_.reset();
  damaged_ = false;
  return e;
}

// A failure that isn't a damaged cell stays in place for take_error to return.
std::optional<DamagedRecord> Query::take_damage(std::string_view what, RowPage page) {
  if (!error_ || !damaged_) return std::nullopt;
  DamagedRecord damaged;
  damaged.what = std::string(what);
  damaged.error = take_error()->message;
  // Named by what of the row still reads, whatever the damaged cell is.
  if (page.url >= 0 && sqlite3_column_type(stmt_, page.url) == SQLITE_TEXT) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, page.url));
    std::string url(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, page.url)));
    if (core::is_valid_utf8(url)) damaged.url = std::move(url);
  }
  if (page.id >= 0 && sqlite3_column_type(stmt_, page.id) == SQLITE_INTEGER) {
    damaged.id = sqlite3_column_int64(stmt_, page.id);
  }
  return damaged;
}

StoreResult<void> exec(sqlite3* db, std::string_view sql) {
  // sqlite3_exec needs a terminating zero, which a string_view doesn't promise.
  std::string text(sql);
  char* message = nullptr;
  if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string m = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return core::fail(storage_error(std::move(m)));
  }
  return {};
}

StoreResult<void> in_transaction(sqlite3* db, const std::function<StoreResult<void>()>& body) {
  if (auto begun = exec(db, "BEGIN DEFERRED"); !begun) return begun;
  auto done = body();
  if (done) done = exec(db, "COMMIT");
  // SQLite ends the transaction itself on some errors, and ROLLBACK would then fail; autocommit
  // tells whether one is still open. The rollback's own result is dropped so that the first
  // failure is the one returned.
  if (!done && !sqlite3_get_autocommit(db)) (void)exec(db, "ROLLBACK");
  return done;
}

// Values above 32 bits wrap rather than cap: 4294967301 gives 5, while -1 gives 0.
std::uint32_t low_u32_non_negative(std::int64_t v) {
  return v < 0 ? 0u : static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) & 0xFFFFFFFFu);
}

std::uint64_t non_negative(std::int64_t v) {
  return v < 0 ? 0u : static_cast<std::uint64_t>(v);
}

std::uint16_t clamp_u16(std::int64_t v) {
  if (v < 0) return 0;
  if (v > 65535) return 65535;
  return static_cast<std::uint16_t>(v);
}

}  // namespace quarnel::store
