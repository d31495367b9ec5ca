// A statement over `links` ordered by source URL id, read beside a walk of
// the pages by ascending id: each page takes the rows of its source, and the
// rows of sources passed over are skipped. One pass over the table rather
// than a query per page. Its rows are links (a damaged one is named so).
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
  // ascending order. A row with a damaged cell goes to `on_damaged(value,
  // taken)` instead (`taken`: on_row had it) and the walk goes on.
  template <class OnRow, class OnDamaged>
  StoreResult<void> take(std::int64_t id, OnRow&& on_row, OnDamaged&& on_damaged) {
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
      const bool taken = from == id;
      if (taken) on_row(query_);
      if (auto damaged = query_.take_damage(kDamagedLink, RowPage{-1, from_column_})) {
        on_damaged(std::move(*damaged), taken);
      }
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
