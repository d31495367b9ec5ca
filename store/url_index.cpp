/*
 * Keeps the URLs a crawl knows in memory, with their ids and frontier states, so that a link can
 * be checked without a query. An open-addressing table finds an Entry by the hash of its URL,
 * while queue_ holds waiting URLs and claimed_ those handed out. load fills all three from the
 * database; after that enqueue, claim, and mark_done or page_written take a URL from queued
 * through in_flight to done. Each change of state must also move queued_ and in_flight_. What the
 * database has yet to learn gathers in pending lists, which take_pending hands over and
 * restore_pending puts back.
 */
#include "store/url_index.h"

#include <xxhash.h>

#include <algorithm>

#include "store/schema.h"

namespace quarnel::store {

// The table compares these 128 bits and not the URL text, so spellings that differ by one byte are
// separate URLs.
UrlKey url_key(std::string_view url) {
  const XXH128_hash_t h = XXH3_128bits(url.data(), url.size());
  return UrlKey{h.low64, h.high64};
}

namespace {
// Must be a power of two, since slot_for uses the size less one as a bit mask; doubling in grow
// keeps it so.
constexpr std::size_t kInitialSlots = 1024;
}  // namespace

void UrlIndex::clear() { *this = UrlIndex(); }

// Starts from an empty index and sets loaded_ after the last row, so an error on the way leaves it
// partly filled and not marked as loaded.
StoreResult<void> UrlIndex::load(sqlite::Connection& db) {
  clear();
  // Takes the highest id of all three tables, so a new id cannot meet a row left in just one of
  // them. COALESCE is needed because SQLite's MAX of several arguments is NULL if one of them is.
  // With all tables empty the next id is 1.
  auto max_id = db.query_int64(
      "SELECT MAX(COALESCE((SELECT MAX(id) FROM urls),0),"
      "COALESCE((SELECT MAX(url_id) FROM frontier),0),COALESCE((SELECT MAX(id) FROM pages),0))");
  if (!max_id) return core::fail(storage_error(max_id.error()));
  // Few rows, if any: URLs that only redirects led to.
  std::unordered_map<std::int64_t, std::uint32_t> chains;
  auto has_chains = has_frontier_redirects_table(db);
  if (!has_chains) return core::fail(std::move(has_chains).error());
  if (*has_chains) {
    auto chain_rows = db.prepare("SELECT url_id, hops FROM frontier_redirects");
    if (!chain_rows) return core::fail(storage_error(chain_rows.error()));
    for (;;) {
      auto row = (*chain_rows)->step();
      if (!row) return core::fail(storage_error(row.error()));
      if (!*row) break;
      const std::int64_t hops = (*chain_rows)->column_int64(1);
      if (hops > 0) {
        chains[(*chain_rows)->column_int64(0)] =
            static_cast<std::uint32_t>(std::min<std::int64_t>(hops, UINT32_MAX));
      }
    }
  }
  auto rows = db.prepare(
      "SELECT u.id, u.url, f.depth, f.state, EXISTS(SELECT 1 FROM pages p WHERE p.id=u.id) "
      "FROM urls u LEFT JOIN frontier f ON f.url_id=u.id");
  if (!rows) return core::fail(storage_error(rows.error()));
  for (;;) {
    auto row = (*rows)->step();
    if (!row) return core::fail(storage_error(row.error()));
    if (!*row) break;
    sqlite::Statement& s = **rows;
    const std::string url = s.column_text(1);
    Entry& entry = insert(url_key(url), s.column_int64(0));
    entry.page = s.column_int64(4) != 0;
    // NULL here means no frontier row: the URL is known but was not queued, so enqueue can still
    // queue it unless it has a page.
    if (s.column_is_null(2)) continue;
    entry.depth = static_cast<std::uint32_t>(s.column_int64(2));
    std::uint32_t redirects = 0;
    if (auto chain = chains.find(entry.id); chain != chains.end()) {
      redirects = chain->second;
      entry.redirected = true;
    }
    switch (s.column_int64(3)) {
      case 0:
        entry.row = RowState::queued;
        ++queued_;
        push_queued(entry, url, redirects);
        break;
      case 1:
        // Claimed by a run that did not settle it: queued again by the next reset.
        entry.row = RowState::in_flight;
        ++in_flight_;
        // Kept out of queue_, so claim does not hand it out until requeue_in_flight moves it
        // there.
        claimed_.emplace(entry.id, Queued{entry.depth, redirects, entry.id, entry.key, url});
        break;
      default: entry.row = RowState::done; break;
    }
  }
  next_id_ = *max_id + 1;
  loaded_ = true;
  return {};
}

// Probes from the key's low bits onward and wraps at the end: with 1024 slots, a key that starts
// at 1023 goes on to 0. Returns the key's slot or the first unused one. The loop ends because
// insert always leaves unused slots, and the table must not be empty.
UrlIndex::Entry* UrlIndex::slot_for(const UrlKey& key) {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = key.low & mask;; i = (i + 1) & mask) {
    Entry& slot = slots_[i];
    if (!slot.used || slot.key == key) return &slot;
  }
}

UrlIndex::Entry* UrlIndex::find_key(const UrlKey& key) {
  if (slots_.empty()) return nullptr;
  Entry* slot = slot_for(key);
  return slot->used ? slot : nullptr;
}

const UrlIndex::Entry* UrlIndex::find(const UrlKey& key) const {
  return const_cast<UrlIndex*>(this)->find_key(key);
}

// Slots depend on the table size, so each entry is placed anew. Pointers and references to entries
// taken earlier do not hold after this.
void UrlIndex::grow() {
  std::vector<Entry> old = std::move(slots_);
  slots_.assign(old.empty() ? kInitialSlots : old.size() * 2, Entry{});
  for (const Entry& entry : old) {
    if (entry.used) *slot_for(entry.key) = entry;
  }
}

UrlIndex::Entry& UrlIndex::insert(const UrlKey& key, std::int64_t id) {
  // At most 70% full, so probes stay short.
  if ((used_ + 1) * 10 > slots_.size() * 7) grow();
  // Looked up after any growth, which moves the slots. With 1024 slots the 717th entry doubles the
  // table, as 7170 > 7168. A key already present keeps its old id, and `id` is ignored.
  Entry* slot = slot_for(key);
  if (!slot->used) {
    slot->used = true;
    slot->key = key;
    slot->id = id;
    ++used_;
  }
  return *slot;
}

// Gives a URL an id without queueing it; just a new URL is put down for writing.
std::int64_t UrlIndex::intern(const UrlKey& key, std::string_view url) {
  if (Entry* found = find_key(key)) return found->id;
  const std::int64_t id = next_id_++;
  insert(key, id);
  pending_.urls.push_back({id, std::string(url)});
  return id;
}

// For a URL whose id was given elsewhere, so nothing becomes pending. Adopting id 12 while the
// next id is 10 makes the next one 13.
void UrlIndex::adopt(std::int64_t id, std::string_view url) {
  insert(url_key(url), id);
  next_id_ = std::max(next_id_, id + 1);
}

void UrlIndex::push_queued(const Entry& entry, std::string url, std::uint32_t redirects) {
  queue_.push(Queued{entry.depth, redirects, entry.id, entry.key, std::move(url)});
}

// True when the URL joins the queue now. One known by id alone is queued under that id; one
// already queued, claimed, done or with a page keeps its first depth, even if this link is
// shallower.
bool UrlIndex::enqueue(std::string_view url, std::uint32_t depth, std::uint32_t redirects) {
  const UrlKey key = url_key(url);
  Entry* entry = find_key(key);
  if (!entry) {
    const std::int64_t id = next_id_++;
    entry = &insert(key, id);
    pending_.urls.push_back({id, std::string(url)});
  } else if (entry->row != RowState::none || entry->page) {
    // A link to a URL that only redirects reached: a plain URL from now on.
    const bool waiting = entry->row == RowState::queued || entry->row == RowState::in_flight;
    if (redirects == 0 && entry->redirected && waiting) {
      entry->redirected = false;
      pending_.unredirected.push_back(entry->id);
    }
    return false;
  }
  entry->row = RowState::queued;
  entry->depth = depth;
  entry->redirected = redirects > 0;
  ++queued_;
  pending_rows_.push_back({key, redirects});
  push_queued(*entry, std::string(url), redirects);
  return true;
}

std::optional<FrontierEntry> UrlIndex::claim() {
  while (!queue_.empty()) {
    // The top is moved out before the pop; nothing reads it in between.
    Queued next = std::move(const_cast<Queued&>(queue_.top()));
    queue_.pop();
    Entry* entry = find_key(next.key);
    // Rows marked done while they waited leave stale queue items behind.
    if (!entry || entry->row != RowState::queued) continue;
    entry->row = RowState::in_flight;
    --queued_;
    ++in_flight_;
    FrontierEntry out{next.url, next.depth};
    // A plain link may have cleared `redirected` while the item waited. The item still holds the
    // old count, so the entry decides.
    out.redirects = entry->redirected ? next.redirects : 0;
    // Moves the URL away, so `out` has to be filled first.
    claimed_.emplace(next.id, std::move(next));
    return out;
  }
  return std::nullopt;
}

// Returns the state before the call. A queued URL's item stays in queue_ and is skipped by claim
// later; a second call returns done and records nothing.
RowState UrlIndex::mark_done(std::string_view url) {
  Entry* entry = find_key(url_key(url));
  if (!entry) return RowState::none;
  const RowState was = entry->row;
  if (was == RowState::queued) --queued_;
  if (was == RowState::in_flight) {
    --in_flight_;
    claimed_.erase(entry->id);
  }
  if (was == RowState::queued || was == RowState::in_flight) {
    entry->row = RowState::done;
    pending_.done.push_back(entry->id);
  }
  return was;
}

// Settles the counters as mark_done does, but adds nothing to pending_.done. The page flag is set
// in any state, which keeps enqueue from queueing the URL again.
RowState UrlIndex::page_written(const UrlKey& key) {
  Entry* entry = find_key(key);
  if (!entry) return RowState::none;
  entry->page = true;
  const RowState was = entry->row;
  if (was == RowState::queued) --queued_;
  if (was == RowState::in_flight) {
    --in_flight_;
    claimed_.erase(entry->id);
  }
  if (was == RowState::queued || was == RowState::in_flight) entry->row = RowState::done;
  return was;
}

void UrlIndex::requeue_in_flight() {
  for (auto& [id, item] : claimed_) {
    Entry* entry = find_key(item.key);
    if (!entry || entry->row != RowState::in_flight) continue;
    --in_flight_;
    // load can find a claimed URL that already has its page; it is settled here and not fetched
    // again.
    if (entry->page) {
      entry->row = RowState::done;
      continue;
    }
    entry->row = RowState::queued;
    ++queued_;
    queue_.push(std::move(item));
  }
  claimed_.clear();
}

UrlIndex::Pending UrlIndex::take_pending() {
  Pending taken = std::move(pending_);
  pending_ = Pending{};
  taken.rows.reserve(taken.rows.size() + pending_rows_.size());
  // Rows are built from the entries as they are now: a URL queued and settled since the last call
  // gives one row already marked done, and one that lost its redirect mark gives 0 redirects.
  for (const PendingRow& pending : pending_rows_) {
    const Entry* entry = find_key(pending.key);
    if (!entry) continue;
    taken.rows.push_back(
        {entry->id, entry->depth, entry->row == RowState::done, entry->redirected ? pending.redirects : 0});
  }
  pending_rows_.clear();
  return taken;
}

// The taken lists go in front of what has gathered since, which keeps the order of changes: taken
// 1, 2 and newer 3 become 1, 2, 3. Rows return in their built form, and the next take_pending adds
// newer ones behind them.
void UrlIndex::restore_pending(Pending taken) {
  auto put_back = [](auto& moved, auto& current) {
    moved.insert(moved.end(), std::make_move_iterator(current.begin()),
                 std::make_move_iterator(current.end()));
    current = std::move(moved);
  };
  put_back(taken.urls, pending_.urls);
  put_back(taken.rows, pending_.rows);
  put_back(taken.done, pending_.done);
  put_back(taken.unredirected, pending_.unredirected);
}

}  // namespace quarnel::store
