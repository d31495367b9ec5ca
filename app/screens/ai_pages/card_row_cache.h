// The cards table's rows as far as they are fetched: a new list installs its
// first page under a new generation; scrolling asks for pages of at least
// 160 rows around the rows on screen (40 rows of margin each way) unless
// they are fetched or already asked for; an answer of an earlier list is
// dropped; past 4000 rows only those within 2000 of the page just stored
// are kept. No Qt, no backend: the table model asks and stores through it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "core/cards/card.h"
#include "app/backend/backend.h"
#include "store/cards.h"

namespace quarnel::app::ai_pages {

struct RowRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // exclusive
  friend bool operator==(const RowRange&, const RowRange&) = default;
};

struct PageRequest {
  std::uint64_t generation = 0;
  RowRange range;
  store::CardQuery query;  // offset and limit set to the range
};

class CardRowCache {
 public:
  static constexpr std::uint64_t kMargin = 40;
  static constexpr std::uint64_t kPageRows = 160;
  static constexpr std::size_t kKeepAbove = 4000;
  static constexpr std::uint64_t kKeepAround = 2000;

  // A new list: its first page at rows 0, 1, ...
  void reset(std::vector<core::CardRow> first_page, store::CardQuery query, std::uint64_t total);
  // The page to fetch for the rows on screen [first, last), or none.
  std::optional<PageRequest> load_rows(std::uint64_t first, std::uint64_t last);
  // False when the answer belongs to an earlier list. A failed page stores
  // nothing; its rows wait for a later range change.
  bool store_page(const PageRequest& request, const Failable<store::CardPage>& answer);

  // The order the headers show; changes at once when a header is activated.
  void set_sort(store::CardSort sort, bool descending);

  const core::CardRow* row(std::uint64_t index) const;
  std::uint64_t total() const { return total_; }
  std::uint64_t generation() const { return generation_; }
  const store::CardQuery& query() const { return query_; }
  std::size_t fetched() const { return rows_.size(); }
  const std::map<std::uint64_t, core::CardRow>& rows() const { return rows_; }

 private:
  store::CardQuery query_;
  std::uint64_t total_ = 0;
  std::uint64_t generation_ = 0;
  std::optional<RowRange> pending_;
  std::map<std::uint64_t, core::CardRow> rows_;
};

}  // namespace quarnel::app::ai_pages
