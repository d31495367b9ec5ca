// The paged row cache every crawl table keeps: the total of its query, the
// rows fetched so far by index, the generation that every reload raises and
// the one page request in flight. It decides which page to ask for around
// the rows on screen, merges answers of the current generation only, and
// stays bounded by dropping rows far from the last page fetched. Plain data:
// the table model owns one and runs the queries it asks for.
//
// A row is fresh (of the current query) or stale: a reload of a query whose
// order may have moved keeps its rows on show as stale ones, asks for them
// again like rows never fetched, and replaces each when its page arrives.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace quarnel::app::screens {

struct RowRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // exclusive
  friend bool operator==(const RowRange&, const RowRange&) = default;
};

// Rows fetched before and after the rows on screen, the least a page asks
// for, and the cache's bound with the margin it keeps when it shrinks.
inline constexpr std::uint64_t kPageMargin = 40;
inline constexpr std::uint64_t kMinPageRows = 160;
inline constexpr std::size_t kCacheLimit = 4000;
inline constexpr std::uint64_t kCacheKeep = 2000;

// The page requests of one table, newest last. A request replaced by a
// newer one before it ran is not asked: its rows went off screen, and a fast
// scroll would otherwise queue a query per step in front of the rows now on
// screen. The checks run on the task runner's threads.
class PageAsks {
 public:
  // The check of a new request: true while no newer one was made.
  std::function<bool()> next() {
    const std::uint64_t ticket = count_->fetch_add(1) + 1;
    return [count = count_, ticket] { return count->load() == ticket; };
  }

 private:
  std::shared_ptr<std::atomic<std::uint64_t>> count_ = std::make_shared<std::atomic<std::uint64_t>>(0);
};

template <class Row>
class RowCache {
 public:
  using RowPtr = std::shared_ptr<const Row>;

  std::uint64_t total() const { return total_; }
  void set_total(std::uint64_t total) { total_ = total; }
  std::uint64_t generation() const { return generation_; }
  const std::optional<RowRange>& pending() const { return pending_; }
  std::size_t size() const { return rows_.size(); }

  RowPtr row(std::uint64_t index) const {
    const auto it = rows_.find(index);
    return it == rows_.end() ? nullptr : it->second;
  }
  const std::map<std::uint64_t, RowPtr>& rows() const { return rows_; }
  // Fetched for the current query, not kept on show from an older one.
  bool fresh(std::uint64_t index) const { return rows_.contains(index) && !stale_.contains(index); }
  std::size_t stale_rows() const { return stale_.size(); }

  // A new query: older answers become stale; without `keep_rows` the
  // fetched rows go too. The new generation.
  std::uint64_t reset(bool keep_rows) {
    ++generation_;
    if (!keep_rows) {
      rows_.clear();
      stale_.clear();
    }
    pending_.reset();
    return generation_;
  }

  // The same query again when its order may have moved: the fetched rows
  // stay on show but are asked for again. The new generation.
  std::uint64_t reset_stale() {
    ++generation_;
    for (const auto& [index, row] : rows_) stale_.insert(index);
    pending_.reset();
    return generation_;
  }

  // The page to fetch for the rows [a, b) on screen, recorded as pending;
  // none when those rows and their margins are cached or already asked for.
  std::optional<RowRange> request_for(std::uint64_t a, std::uint64_t b) {
    if (a >= b || total_ == 0) return std::nullopt;
    const std::uint64_t start = a < kPageMargin ? 0 : a - kPageMargin;
    const std::uint64_t end = std::min(b + kPageMargin, total_);
    if (start >= end) return std::nullopt;
    if (all_cached(start, end)) return std::nullopt;
    if (pending_ && pending_->start <= start && pending_->end >= end) return std::nullopt;
    // Up to the margin after the rows on screen, so a tall view is not asked for again and again.
    const std::uint64_t stop = std::min(std::max(end, start + kMinPageRows), total_);
    pending_ = RowRange{start, stop};
    return pending_;
  }

  // Merges one page answer; false, changing nothing, when its generation
  // is stale. `rows` are the rows from `start` on, `total` the query's.
  bool merge(std::uint64_t generation, RowRange asked, std::vector<Row> rows, std::uint64_t total) {
    if (generation != generation_) return false;
    total_ = total;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      rows_[asked.start + i] = std::make_shared<const Row>(std::move(rows[i]));
      stale_.erase(asked.start + i);
    }
    // Rows past the end of the result are gone from it.
    drop_from(total);
    pending_.reset();
    shrink_around(asked);
    return true;
  }

  // An answer that failed: the rows and total stay, the page may be asked again.
  bool merge_failure(std::uint64_t generation) {
    if (generation != generation_) return false;
    pending_.reset();
    return true;
  }

 private:
  bool all_cached(std::uint64_t start, std::uint64_t end) const {
    // Indexes are unique keys, so a full range holds exactly end - start of them.
    const auto first = rows_.lower_bound(start);
    const auto last = rows_.lower_bound(end);
    if (static_cast<std::uint64_t>(std::distance(first, last)) != end - start) return false;
    return stale_.lower_bound(start) == stale_.lower_bound(end);
  }

  void drop_from(std::uint64_t end) {
    rows_.erase(rows_.lower_bound(end), rows_.end());
    stale_.erase(stale_.lower_bound(end), stale_.end());
  }

  void shrink_around(RowRange last) {
    if (rows_.size() <= kCacheLimit) return;
    const std::uint64_t keep_start = last.start < kCacheKeep ? 0 : last.start - kCacheKeep;
    const std::uint64_t keep_end = last.end + kCacheKeep;
    rows_.erase(rows_.begin(), rows_.lower_bound(keep_start));
    stale_.erase(stale_.begin(), stale_.lower_bound(keep_start));
    drop_from(keep_end);
  }

  std::uint64_t total_ = 0;
  std::uint64_t generation_ = 0;
  std::map<std::uint64_t, RowPtr> rows_;
  std::set<std::uint64_t> stale_;
  std::optional<RowRange> pending_;
};

}  // namespace quarnel::app::screens
