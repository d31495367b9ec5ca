/*
 * Builds the snapshot map in two passes: the page rows fill it and are indexed by page id, then
 * the stored records are decoded and merged in through that id. The work function decodes one
 * record and only looks ids up, while take is the one that changes the map. Rows that no record
 * claimed are removed at the end. A file whose rows lack the site values skips both passes and
 * snapshots each whole record instead.
 */
#include "analysis/site/stored_snapshots.h"

#include <algorithm>
#include <thread>
#include <unordered_map>

#include "analysis/text_functions.h"
#include "core/json/empty_list_key.h"
#include "core/json/json.h"
#include "store/codec.h"
#include "store/page_stream.h"
#include "store/query_support.h"
#include "store/schema.h"

namespace quarnel::analysis {

namespace {

// The first of four cut-down views of a record's JSON, declaring just the keys that lead to the
// hop statuses and the schema types.
struct HopView {
  std::uint16_t status = 0;
};

struct FetchView {
  std::vector<HopView> redirect_chain;
};

struct StructuredView {
  std::vector<std::string> types;
};

struct DataView {
  StructuredView structured;
};

struct RecordView {
  FetchView fetch;
  // Absent for a record without page data, which then yields no schema types.
  std::optional<DataView> data;
};

}  // namespace

}  // namespace quarnel::analysis

namespace quarnel::core::json {

// The same keys and presence rules as the whole records' declarations.
template <>
struct JsonRecord<analysis::HopView> {
  // The view types sit in an unnamed namespace but can still be named as analysis::HopView within
  // this translation unit; the specialisations have to be in the namespace of the JsonRecord
  // template.
  static RecordDesc<analysis::HopView> describe() {
    using T = analysis::HopView;
    return {"RedirectHop", {field<&T::status>("status")}};
  }
};

template <>
struct JsonRecord<analysis::FetchView> {
  static RecordDesc<analysis::FetchView> describe() {
    using T = analysis::FetchView;
    return {"FetchResult", {field<&T::redirect_chain>("redirect_chain")}};
  }
};

template <>
struct JsonRecord<analysis::StructuredView> {
  static RecordDesc<analysis::StructuredView> describe() {
    using T = analysis::StructuredView;
    return {"StructuredData", {field<&T::types>("types")}};
  }
};

template <>
struct JsonRecord<analysis::DataView> {
  static RecordDesc<analysis::DataView> describe() {
    using T = analysis::DataView;
    return {"PageData", {field<&T::structured>("structured")}};
  }
};

template <>
struct JsonRecord<analysis::RecordView> {
  static RecordDesc<analysis::RecordView> describe() {
    using T = analysis::RecordView;
    return {"PageRecord", {field<&T::fetch>("fetch"), field<&T::data>("data")}};
  }
};

}  // namespace quarnel::core::json

namespace quarnel::analysis {

namespace {

// What a record adds to its row's snapshot; a record without a row gives
// its whole snapshot.
struct RecordFacts {
  std::int64_t id = 0;
  // Empty when there was no redirect or the hop's status is 0; the row's own status then stands.
  std::optional<std::uint16_t> first_hop_status;
  std::vector<std::string> schema_types;
  // Set only for a record whose id has no row; take inserts it as a new entry instead of merging.
  std::optional<std::pair<std::string, PageSnapshot>> whole;
  bool damaged = false;  // the record does not decode: its row alone speaks for it
};

// A damaged record, reported to its file: the comparison goes on without it.
RecordFacts damaged_facts(const store::StoredPage& page, const core::CoreError& error) {
  // The error ends here: callers get a successful result with the id and no facts, so one bad
  // record does not stop the pass and its row still counts as seen.
  if (page.file) page.file->report_damaged_record(page.id, {}, error);
  RecordFacts facts;
  facts.id = page.id;
  facts.damaged = true;
  return facts;
}

// Sorting comes first because unique only removes neighbours: Product, Offer, Product becomes
// Offer, Product. The order of types in the page then makes no difference to a comparison.
std::vector<std::string> sorted_unique(std::vector<std::string> types) {
  std::sort(types.begin(), types.end());
  types.erase(std::unique(types.begin(), types.end()), types.end());
  return types;
}

store::StoreResult<RecordFacts> record_facts(const store::StoredPage& page) {
  RecordFacts facts;
  facts.id = page.id;
  auto bytes = store::decode_blob(page.blob);
  if (!bytes) return damaged_facts(page, bytes.error());
  // A view into bytes, which must stay alive until the JSON has been read.
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  // Most pages have neither schema types nor redirects: nothing to read.
  if (core::json::only_empty_list(text, "\"types\":") && core::json::only_empty_list(text, "\"redirect_chain\":")) {
    return facts;
  }
  auto view = core::json::read_json<RecordView>(text);
  if (!view) return damaged_facts(page, store::storage_error(view.error()));
  const auto& hops = view->fetch.redirect_chain;
  // For a page that went 301, 302, 200 this gives 301.
  if (!hops.empty() && hops.front().status != 0) facts.first_hop_status = hops.front().status;
  if (view->data) facts.schema_types = sorted_unique(std::move(view->data->structured.types));
  return facts;
}

store::StoreResult<RecordFacts> whole_record_facts(const store::StoredPage& page) {
  auto record = store::decode_page_record(page);
  if (!record) return damaged_facts(page, record.error());
  // A map of its own, so that decoding never touches the result map that take fills.
  SnapshotMap one;
  snapshot_page(one, *record);
  RecordFacts facts;
  facts.id = page.id;
  facts.whole.emplace(std::move(*one.begin()));
  return facts;
}

// A NULL column and an empty one both give an empty string.
std::string collapsed_column(const store::sqlite::Statement& row, int column) {
  return row.column_is_null(column) ? std::string() : collapse_whitespace(row.column_text_view(column));
}

// One row's facts, the record's left at their defaults.
PageSnapshot row_snapshot(const store::sqlite::Statement& row) {
  PageSnapshot s;
  // The column numbers follow the SELECT list in stored_snapshots, where id is 0 and url is 1; a
  // change there must be repeated here.
  s.status = static_cast<std::uint16_t>(row.column_int64(2));
  s.indexability = static_cast<std::uint8_t>(row.column_int64(3));
  s.title = collapsed_column(row, 4);
  s.description = collapsed_column(row, 5);
  s.h1 = collapsed_column(row, 6);
  // Clamped before the cast, since a negative count would turn into a huge unsigned one.
  s.word_count = static_cast<std::uint64_t>(std::max<std::int64_t>(row.column_int64(7), 0));
  s.depth = store::depth_of_column(row.column_int64(8));
  s.inlinks = static_cast<std::uint32_t>(row.column_int64(9));
  s.outlinks = static_cast<std::uint32_t>(row.column_int64(10));
  return s;
}

unsigned decode_threads() {
  const unsigned cores = std::thread::hardware_concurrency();
  // Leaves one core free and stays within 1 to 8: 4 cores give 3 threads, 16 give 8. An unknown
  // core count is reported as 0 and gives 1.
  return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 8u);
}

}  // namespace

store::StoreResult<SnapshotMap> stored_snapshots(store::CrawlFile& file) {
  SnapshotMap map;
  // Pages still waiting to be written must reach the tables before the queries below read them.
  STORE_CHECK(file.flush_pending());
  if (!file.rows_hold_site_values()) {
    STORE_CHECK(file.all_page_records([&](core::PageRecord page) { return snapshot_page(map, page); }));
    return map;
  }
  // The rows first; a row whose page has no record is no page.
  struct Pending {
    // Both pointers lead into map, so its entries have to keep their addresses while take inserts
    // further pages.
    const std::string* url = nullptr;
    PageSnapshot* snapshot = nullptr;
    bool seen = false;
  };
  std::unordered_map<std::int64_t, Pending> by_id;
  {
    // The inner block ends this connection and its query before the second pass asks for its own.
    STORE_TRY(connection, file.read_connection());
    auto query = connection->prepare(
        "SELECT id, url, status, indexability, title, meta_desc, h1, word_count, depth, inlinks, outlinks "
        "FROM pages");
    if (!query) return core::fail(store::to_store_error(query.error()));
    store::sqlite::Statement& row = **query;
    map.reserve(static_cast<std::size_t>(file.page_count()));
    by_id.reserve(static_cast<std::size_t>(file.page_count()));
    for (;;) {
      auto stepped = row.step();
      if (!stepped) return core::fail(store::to_store_error(stepped.error()));
      if (!*stepped) break;
      auto [at, fresh] = map.insert_or_assign(std::string(row.column_text_view(1)), row_snapshot(row));
      by_id[row.column_int64(0)] = Pending{&at->first, &at->second, false};
    }
  }
  // Then the records, in storage order; the rows' table is only read here.
  const std::function<store::StoreResult<RecordFacts>(const store::StoredPage&)> work =
      [&by_id](const store::StoredPage& page) {
        // Without a row there is nothing to add to, so the costlier full decode is needed.
        return by_id.contains(page.id) ? record_facts(page) : whole_record_facts(page);
      };
  const std::function<bool(RecordFacts)> take = [&](RecordFacts facts) {
    if (facts.whole) {
      map.insert_or_assign(std::move(facts.whole->first), std::move(facts.whole->second));
      return true;
    }
    auto found = by_id.find(facts.id);
    if (found == by_id.end()) return true;  // a damaged record without a row
    Pending& pending = found->second;
    // Set for damaged records too, which keeps their rows from being erased below. It changes a
    // value only, not the set of ids that work looks up.
    pending.seen = true;
    pending.snapshot->schema_types = std::move(facts.schema_types);
    if (facts.first_hop_status) pending.snapshot->status = *facts.first_hop_status;
    return true;
  };
  const store::StoredPageSource source = [&file](const std::function<bool(store::StoredPage)>& visitor)
      -> store::StoreResult<void> {
    STORE_TRY(connection, file.read_connection());
    auto query = connection->prepare("SELECT id, data FROM page_blobs ORDER BY id");
    if (!query) return core::fail(store::to_store_error(query.error()));
    store::sqlite::Statement& row = **query;
    for (;;) {
      auto stepped = row.step();
      if (!stepped) return core::fail(store::to_store_error(stepped.error()));
      if (!*stepped) return {};
      // A visitor returning false ends the reading early, which counts as success.
      if (!visitor(store::StoredPage{row.column_int64(0), row.column_blob(1), std::nullopt, &file})) return {};
    }
  };
  STORE_CHECK(store::map_stored_pages<RecordFacts>(source, work, take, decode_threads()));
  for (const auto& [id, pending] : by_id) {
    // The URL is copied because the pointer leads to the key of the very entry being erased.
    if (!pending.seen) map.erase(std::string(*pending.url));
  }
  return map;
}

}  // namespace quarnel::analysis
