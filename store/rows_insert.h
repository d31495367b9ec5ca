// Multi-row INSERTs: rows written kRowsPerInsert to a run of one statement,
// the rest one at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "store/query_support.h"
#include "store/sqlite/sqlite.h"
#include "store/store_error.h"

namespace quarnel::store {

// Rows per run of a multi-row INSERT: the work each run of a statement does
// besides its rows (cursors opened and closed on the table and its indexes,
// the statement's end) is paid once for this many. The rows go in the order
// given, exactly as one statement per row would write them.
constexpr std::size_t kRowsPerInsert = 32;

// `head` followed by " VALUES" and `rows` groups of `columns` numbered
// placeholders.
inline std::string rows_insert_sql(std::string_view head, int columns, std::size_t rows) {
  std::string sql(head);
  sql += " VALUES";
  int parameter = 0;
  for (std::size_t r = 0; r < rows; ++r) {
    sql += r ? ",(" : "(";
    for (int c = 0; c < columns; ++c) {
      if (c) sql += ',';
      sql += '?';
      sql += std::to_string(++parameter);
    }
    sql += ')';
  }
  return sql;
}

// One insert of many rows and one of a single row, their texts built once.
struct RowsInsert {
  RowsInsert(std::string_view head, int columns_)
      : columns(columns_), many(rows_insert_sql(head, columns_, kRowsPerInsert)), one(rows_insert_sql(head, columns_, 1)) {}
  int columns;
  std::string many;
  std::string one;
};

// Inserts rows 0 to count-1, kRowsPerInsert to a run and the rest one at a
// time; bind(statement, first, i) binds row i's values from parameter
// first + 1 on.
template <class Bind>
StoreResult<void> insert_rows(sqlite::Connection& db, const RowsInsert& insert, std::size_t count, Bind&& bind) {
  std::size_t i = 0;
  if (count >= kRowsPerInsert) {
    auto many = db.cached(insert.many);
    if (!many) return core::fail(storage_error(many.error()));
    for (; i + kRowsPerInsert <= count; i += kRowsPerInsert) {
      for (std::size_t r = 0; r < kRowsPerInsert; ++r) {
        if (auto bound = bind(**many, static_cast<int>(r) * insert.columns, i + r); !bound) return bound;
      }
      QUARNEL_TRY_STORE((*many)->run());
      (*many)->reset();
    }
  }
  if (i == count) return {};
  auto one = db.cached(insert.one);
  if (!one) return core::fail(storage_error(one.error()));
  for (; i < count; ++i) {
    if (auto bound = bind(**one, 0, i); !bound) return bound;
    QUARNEL_TRY_STORE((*one)->run());
    (*one)->reset();
  }
  return {};
}

}  // namespace quarnel::store
