// Small helpers shared by the crawl store's read and side-table operations:
// a prepared statement with bound values and checked column reads, statement
// execution, one transaction helper, the LIKE pattern of the searches, and the
// millisecond time form of the crawl file's tables.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.h"
#include "store/damaged_records.h"
#include "store/store_error.h"

namespace quarnel::store {

// A store failure with the store's own message.
StoreError storage_error(std::string text);

// A UTC date-time as the crawl file's tables keep it: Unix milliseconds.
using DateTime = std::chrono::sys_time<std::chrono::milliseconds>;

std::int64_t to_millis(DateTime t);
// The date-time of a stored millisecond value; none outside the years 1 to
// 9999, which the callers read as their fallback.
std::optional<DateTime> from_millis(std::int64_t ms);
// A stored time that must read as a date-time: out of range gives 1970.
DateTime millis_or_epoch(std::int64_t ms);
// A stored time where 0 or less means absent.
std::optional<DateTime> positive_millis(std::int64_t ms);
DateTime now_utc();

// A limit or offset bound as a signed 64-bit value, capped at its largest.
std::int64_t cap_i64(std::uint64_t n);

// "%" + text with '%', '_' and '\' escaped by '\' + "%": a substring match
// under LIKE ... ESCAPE '\'.
std::string like_pattern(std::string_view text);

// An SQL condition: the URL in `column`, exact or in the IRI form a person
// reads it in, matches the LIKE pattern at `placeholder` ("?1", "?").
// With "?", the pattern is bound twice.
std::string url_matches(std::string_view column, std::string_view placeholder);
// An ORDER BY term: the URL in `column` in the form a person reads.
std::string shown_url_order(std::string_view column);

// One value bound to a statement placeholder.
struct SqlValue {
  enum class Type { null, integer, real, text };
  Type type = Type::null;
  std::int64_t integer = 0;
  double real = 0;
  std::string text;

  static SqlValue of_text(std::string t) { return {Type::text, 0, 0, std::move(t)}; }
  static SqlValue of_int(std::int64_t v) { return {Type::integer, v, 0, {}}; }
};

// The columns of a walk's statement that name the page a row belongs to:
// its URL text, or its URL id (-1: none).
struct RowPage {
  int url = -1;
  int id = -1;
};

// One prepared statement. Column reads check the stored type; the first
// failure (of a bind or a read) sticks and is reported by `error()`, so a
// row is read whole and checked once.
class Query {
 public:
  static StoreResult<Query> prepare(sqlite3* db, std::string_view sql);
  Query(Query&& other) noexcept;
  Query& operator=(Query&& other) noexcept;
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  ~Query();

  Query& bind_text(int index, std::string_view text);
  Query& bind_int(int index, std::int64_t value);
  Query& bind_real(int index, double value);
  Query& bind_null(int index);
  Query& bind_blob(int index, std::string_view bytes);
  Query& bind_opt_text(int index, const std::optional<std::string>& text);
  Query& bind_opt_real(int index, std::optional<double> value);
  // Binds `values` to ?1, ?2, ... in order.
  Query& bind_all(const std::vector<SqlValue>& values);

  // Makes the statement ready to run again with new values.
  Query& reset();

  // True on a row, false when done; a failure is returned.
  StoreResult<bool> step();
  // Steps to the end; returns the number of rows changed.
  StoreResult<std::int64_t> run();
  // The single integer of a one-row answer (COUNT(*) and the like).
  StoreResult<std::int64_t> single_int();

  bool is_null(int column) const;
  std::string text(int column);
  // The text without a copy: valid until the next step, reset or column read.
  std::string_view text_view(int column);
  std::optional<std::string> opt_text(int column);
  std::int64_t integer(int column);
  std::optional<std::int64_t> opt_integer(int column);
  double real(int column);
  std::optional<double> opt_real(int column);
  std::string blob(int column);

  // The first bind or read failure since the last call, cleared by it.
  std::optional<StoreError> take_error();
  // When that failure is a cell of the wrong storage class (a damaged value
  // of a hand-edited or failing file), the row as `what` of the page that
  // `page` names, and the failure is cleared; none otherwise.
  std::optional<DamagedRecord> take_damage(std::string_view what, RowPage page = {});

 private:
  Query(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  void note(std::string message);
  bool expect(int column, int type, bool null_ok, const char* what);

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  std::optional<StoreError> error_;
  bool damaged_ = false;  // error_ is a cell of the wrong storage class
};

// Runs a batch of statements without bound values.
StoreResult<void> exec(sqlite3* db, std::string_view sql);

// Runs `body` between "BEGIN DEFERRED" and "COMMIT"; any failure (also of the
// commit) rolls back while a transaction is still open and is returned.
StoreResult<void> in_transaction(sqlite3* db, const std::function<StoreResult<void>()>& body);

// Clamps used by the row readers.
std::uint32_t low_u32_non_negative(std::int64_t v);
std::uint64_t non_negative(std::int64_t v);
std::uint16_t clamp_u16(std::int64_t v);

}  // namespace quarnel::store

// Early return of a failed result inside a function that returns a Result.
#define QUARNEL_STORE_CAT2(a, b) a##b
#define QUARNEL_STORE_CAT(a, b) QUARNEL_STORE_CAT2(a, b)
#define STORE_TRY(var, expr)                                                          \
  auto QUARNEL_STORE_CAT(var, _result) = (expr);                                      \
  if (!QUARNEL_STORE_CAT(var, _result))                                               \
    return ::quarnel::core::fail(std::move(QUARNEL_STORE_CAT(var, _result)).error()); \
  auto& var = *QUARNEL_STORE_CAT(var, _result)
#define STORE_CHECK(expr)                                                   \
  do {                                                                      \
    auto store_check_result_ = (expr);                                      \
    if (!store_check_result_)                                               \
      return ::quarnel::core::fail(std::move(store_check_result_).error()); \
  } while (0)
// The sticky read error of a query, returned.
#define STORE_CHECK_ROW(query)                                    \
  do {                                                            \
    if (auto store_row_error_ = (query).take_error())             \
      return ::quarnel::core::fail(std::move(*store_row_error_)); \
  } while (0)
// The same in the loop of a walk over stored rows: a row with a damaged cell
// is reported to `sink` (a CrawlAccess or CrawlFile: report_damaged) as
// `what` of the page the RowPage columns name, and the loop goes on to the
// next row (`continue`); any other failure is returned.
#define STORE_CHECK_ROW_OR_PASS_OVER(query, sink, ...)                        \
  if (auto store_damaged_ = (query).take_damage(__VA_ARGS__)) {               \
    (sink).report_damaged(std::move(*store_damaged_));                        \
    continue;                                                                 \
  }                                                                           \
  STORE_CHECK_ROW(query)
