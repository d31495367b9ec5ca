/*
 * Keeps fetched rows in a map by list index and decides which range to ask for next. load_rows
 * notes the range it returns as pending, store_page files the answer and clears that mark, and
 * reset starts a new generation so that store_page rejects older answers.
 */
#include "app/screens/ai_pages/card_row_cache.h"

#include <algorithm>

namespace quarnel::app::ai_pages {

void CardRowCache::reset(std::vector<core::CardRow> first_page, store::CardQuery query, std::uint64_t total) {
  ++generation_;
  pending_.reset();
  query_ = std::move(query);
  total_ = total;
  rows_.clear();
  for (std::size_t i = 0; i < first_page.size(); ++i) rows_.emplace(i, std::move(first_page[i]));
}

std::optional<PageRequest> CardRowCache::load_rows(std::uint64_t first, std::uint64_t last) {
  if (first >= last || total_ == 0) return std::nullopt;
  // The values are unsigned, so first 30 must not go below zero and gives start 0; first 100 gives
  // 60.
  const std::uint64_t start = first < kMargin ? 0 : first - kMargin;
  const std::uint64_t needed_end = std::min(last + kMargin, total_);
  if (start >= needed_end) return std::nullopt;
  bool all_fetched = true;
  for (std::uint64_t i = start; i < needed_end; ++i) {
    if (!rows_.contains(i)) {
      all_fetched = false;
      break;
    }
  }
  if (all_fetched) return std::nullopt;
  if (pending_ && pending_->start <= start && pending_->end >= needed_end) return std::nullopt;
  // With first 100, last 130 and total 1000 this asks for [60, 220); a total of 150 cuts it to
  // [60, 150).
  const std::uint64_t end = std::min(total_, std::max(last, start + kPageRows));
  pending_ = RowRange{start, end};
  PageRequest request{generation_, *pending_, query_};
  request.query.offset = start;
  request.query.limit = end - start;
  return request;
}

bool CardRowCache::store_page(const PageRequest& request, const Failable<store::CardPage>& answer) {
  if (request.generation != generation_) return false;
  // Cleared before the failure check, so a failed range can be asked for again.
  pending_.reset();
  if (!answer) return true;
  std::uint64_t index = request.range.start;
  for (const core::CardRow& row : answer->rows) rows_.insert_or_assign(index++, row);
  if (rows_.size() > kKeepAbove) {
    // A page at [5000, 5160) keeps rows 3000 to 7159.
    const std::uint64_t low = request.range.start > kKeepAround ? request.range.start - kKeepAround : 0;
    const std::uint64_t high = request.range.end + kKeepAround;
    std::erase_if(rows_, [&](const auto& entry) { return entry.first < low || entry.first >= high; });
  }
  return true;
}

void CardRowCache::set_sort(store::CardSort sort, bool descending) {
  query_.sort = sort;
  query_.descending = descending;
}

// The pointer holds until reset or the trimming in store_page erases the row.
const core::CardRow* CardRowCache::row(std::uint64_t index) const {
  const auto it = rows_.find(index);
  return it == rows_.end() ? nullptr : &it->second;
}

}  // namespace quarnel::app::ai_pages
