// A statement over `links` ordered by source URL id, read beside a walk of
// the pages by ascending id: each page takes the rows of its source, and the
// rows of sources passed over are skipped. One pass over the table rather
// than a query per page.
#pragma once

#include <cstdint>
#include <utility>

#include "store/query_support.h"

namespace quarnel::store {

class RowsBySource {
 public:
  // `from_column`: the column of the statement that holds the source id.
  RowsBySource(Query query, int from_column) : query_(std::move(query)), from_column_(from_column) {}

  // `on_row(query)` for each row whose source is `id`; ids are asked in
  // ascending order.
  template <class OnRow>
  StoreResult<void> take(std::int64_t id, OnRow&& on_row) {
    while (!done_) {
      if (!on_row_) {
        STORE_TRY(row, query_.step());
        if (!row) {
          done_ = true;
          break;
        }
        on_row_ = true;
      }
      const std::int64_t from = query_.integer(from_column_);
      if (from > id) break;
      if (from == id) on_row(query_);
      STORE_CHECK_ROW(query_);
      on_row_ = false;
    }
    return {};
  }

 private:
  Query query_;
  int from_column_;
  bool on_row_ = false;  // the statement stands on a row not yet handed out
  bool done_ = false;
};

}  // namespace quarnel::store
