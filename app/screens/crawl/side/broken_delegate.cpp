/*
 * Holds the search, filter and sort of the broken-links table and turns them into the query that
 * its rows are fetched with. A setter changes the state first and reloads after, since query()
 * reads the fields as they stand. Two numberings meet here: a position is a place on screen, and
 * columns[position] gives the column id that picks label, width, sort key and cell text.
 */
#include "app/screens/crawl/side/broken_delegate.h"

#include <array>

#include "app/screens/crawl/detail/link_labels.h"
#include "app/ui/ui_text.h"
#include "core/text/unicode.h"
#include "core/url/iri_form.h"

namespace quarnel::app::screens {
namespace {

struct BrokenColumn {
  const char* label;
  float width;
  std::uint8_t sort_key;
};
// The index is the column id that kStatusText and the switch in broken_error_kind_label count on,
// so an entry can't move alone. The third value is the sort key, which broken_sort_of casts to the
// backend's enum. It is not the id: column 5, the anchor text, sorts by key 3.
constexpr std::array<BrokenColumn, 9> kColumns = {{
    {"crawl.broken.col.source", 300, 0},
    {"crawl.broken.col.destination", 300, 1},
    {"crawl.col.status_code", 90, 2},
    {"crawl.col.status", 160, 2},
    {"crawl.grid.type", 110, 4},
    {"crawl.grid.anchor_text", 220, 3},
    {"crawl.grid.position", 100, 5},
    {"crawl.broken.col.scope", 100, 6},
    {"crawl.grid.follow", 90, 7},
}};
constexpr std::uint8_t kStatusText = 3;

constexpr std::array<const char*, 6> kFilters = {
    "crawl.broken.filter.all",          "crawl.broken.filter.internal",     "crawl.broken.filter.external",
    "crawl.broken.filter.client_error", "crawl.broken.filter.server_error", "crawl.broken.filter.no_response"};

const BrokenColumn& column_of(std::uint8_t id) { return kColumns[id < kColumns.size() ? id : 0]; }

// Status 0 stands for a link without an answer, and the cell then names the failure: an error_kind
// of "dns" gives its own label, while a kind outside the list, or none at all, gives the general
// no-response label. With a status but no stored text the cell is blank.
std::string status_cell(const store::BrokenLinkRow& row) {
  if (row.status != 0) return row.status_text.value_or(std::string());
  struct Kind {
    const char* error;
    const char* key;
  };
  static constexpr Kind kKinds[] = {{"dns", "crawl.broken.error.dns"},
                                    {"tls", "crawl.broken.error.tls"},
                                    {"timeout", "crawl.broken.error.timeout"},
                                    {"too_large", "crawl.broken.error.too_large"},
                                    {"connection_refused", "crawl.broken.error.connection_refused"}};
  if (row.error_kind) {
    for (const Kind& kind : kKinds) {
      if (*row.error_kind == kind.error) return ui::tr_str(kind.key);
    }
  }
  return ui::tr_str("ui.status.no_response");
}

}  // namespace

// The subtraction holds only while ColumnSort counts none as 0, ascending as 1 and descending as
// 2: none then gives 2 - 0 = 2, the unsorted state. Reordering that enum would change the sort
// without an error.
std::uint8_t sort_state_of(ColumnSort sort) { return static_cast<std::uint8_t>(2 - static_cast<int>(sort)); }

// The bool is true for descending: key 2 with state 0 gives sort 2 and true. A key above 7 falls
// back to sort 0, which keeps the cast within the keys of kColumns.
std::optional<std::pair<store::BrokenLinkSort, bool>> broken_sort_of(std::uint8_t key, std::uint8_t state) {
  if (state != kSortStateAscending && state != kSortStateDescending) return std::nullopt;
  return std::make_pair(static_cast<store::BrokenLinkSort>(key <= 7 ? key : 0), state == kSortStateDescending);
}

std::string broken_error_kind_label(const store::BrokenLinkRow& row, std::uint8_t column) {
  switch (column) {
    case 1: return row.destination;
    // No answer leaves the code blank rather than showing 0; the status text column carries the
    // reason.
    case 2: return row.status == 0 ? std::string() : std::to_string(row.status);
    case 3: return status_cell(row);
    case 4: return link_kind_label(static_cast<std::uint8_t>(row.kind));
    case 5:
      // A link without anchor text shows its alt text, and a blank cell when that is missing too.
      if (!row.anchor.empty()) return row.anchor;
      return row.alt.value_or(std::string());
    case 6: return link_position_label(static_cast<std::uint8_t>(row.position));
    case 7: return ui::tr_str(row.is_internal ? "crawl.broken.scope.internal" : "crawl.broken.scope.external");
    case 8: return ui::tr_str(row.nofollow ? "crawl.link.nofollow" : "crawl.link.follow");
    default: return row.source;
  }
}

std::string broken_column_label(std::uint8_t column) { return ui::tr_str(column_of(column).label); }

std::string broken_filter_label(std::uint8_t filter) { return ui::tr_str(kFilters[filter < kFilters.size() ? filter : 0]); }

BrokenDelegate::BrokenDelegate(BackendHandle backend, std::shared_ptr<TaskRunner> tasks, QObject* parent)
    : ListedSideRows(std::move(backend), std::move(tasks), parent) {
  // Display order by column id: position 0 shows the status code (id 2) and position 3 the source
  // (id 0).
  columns = {2, 1, 3, 0, 5, 4, 6, 7, 8};
}

store::BrokenLinkQuery BrokenDelegate::query() const {
  store::BrokenLinkQuery q;
  // Any code the filter list does not hold selects as internal, as the backend reads it.
  q.filter = static_cast<store::BrokenLinkFilter>(filter <= 5 ? filter : 1);
  q.search = search;
  q.sort = broken_sort_of(sort_key, sort_state);
  return q;
}

void BrokenDelegate::show(const std::string& search_text, std::optional<std::uint8_t> filter_code, bool was_showing) {
  search = search_text;
  if (filter_code) filter = *filter_code;
  if (!was_showing) autofit_pending = true;
  reload(false);
  columns_may_differ();
}

void BrokenDelegate::set_search(const std::string& text) {
  search = text;
  reload(false);
}

void BrokenDelegate::set_filter(std::uint8_t code) {
  filter = code;
  reload(false);
}

float BrokenDelegate::default_width(SideColumn column) const { return column_of(column.kind).width; }

QString BrokenDelegate::column_label(SideColumn column) const { return ui::qtext(broken_column_label(column.kind)); }

ColumnSort BrokenDelegate::column_sort(std::size_t position) const {
  if (position >= columns.size() || sort_state == kSortStateUnsorted) return ColumnSort::none;
  const std::uint8_t id = columns[position];
  // The status text sorts by the status too; only the status code shows it.
  if (id == kStatusText || column_of(id).sort_key != sort_key) return ColumnSort::none;
  return sort_state == kSortStateAscending ? ColumnSort::ascending : ColumnSort::descending;
}

// Compares sort keys, not columns: with the status code ascending, a click on the status text
// turns the same sort to descending, since both have key 2.
void BrokenDelegate::header_clicked(std::size_t position) {
  if (position >= columns.size()) return;
  const std::uint8_t key = column_of(columns[position]).sort_key;
  std::uint8_t state = kSortStateAscending;
  if (key == sort_key && sort_state == kSortStateAscending) state = kSortStateDescending;
  else if (key == sort_key && sort_state == kSortStateDescending) state = kSortStateUnsorted;
  sort_key = key;
  sort_state = state;
  reload(false);
  columns_may_differ();
}

void BrokenDelegate::apply_column_sort(std::size_t position, ColumnSort sort) {
  if (position >= columns.size()) return;
  sort_key = column_of(columns[position]).sort_key;
  sort_state = sort_state_of(sort);
  reload(false);
  columns_may_differ();
}

std::string BrokenDelegate::listed_text(const store::BrokenLinkRow& row, std::uint8_t id) const {
  // Addresses as a person reads them.
  if (id == 0 || id == 1) return core::iri_form(broken_error_kind_label(row, id));
  return broken_error_kind_label(row, id);
}

EmptyView BrokenDelegate::empty_view() const {
  // A search of white space alone counts as none here, so the plain texts stay.
  const bool plain = core::text::trim_white_space(search).empty() && filter == 0;
  EmptyView view;
  view.icon = QStringLiteral("icons/unlink.svg");
  view.title = ui::tr_key(plain ? "crawl.broken.empty.title" : "crawl.broken.empty_search.title");
  view.body = ui::tr_key(plain ? "crawl.broken.empty.body" : "crawl.broken.empty_search.body");
  return view;
}

std::vector<RowLink> BrokenDelegate::row_links(std::uint64_t index) const {
  const RowPtr r = row(index);
  // Without a row at this index there are no addresses to offer.
  if (!r) return {};
  return {shown_address_copy("crawl.broken.copy_source", r->source),
          shown_address_copy("crawl.broken.copy_destination", r->destination),
          RowLink{ui::tr_key("crawl.broken.open_source"), ui::qtext(r->source), false},
          RowLink{ui::tr_key("crawl.broken.open_destination"), ui::qtext(r->destination), false}};
}

BrokenDelegate::Fetch BrokenDelegate::fetcher(std::uint64_t offset, std::uint64_t limit) const {
  // The closure owns its backend handle and query, so it doesn't touch the delegate when it runs,
  // and a filter changed meanwhile doesn't alter a fetch already made.
  BackendHandle backend = backend_;
  const store::BrokenLinkQuery q = query();
  return [backend, q, offset, limit]() -> Failable<SidePage<store::BrokenLinkRow>> {
    store::BrokenLinkPage page = backend->broken_links(q, offset, limit);
    return SidePage<store::BrokenLinkRow>{std::move(page.rows), page.total};
  };
}

}  // namespace quarnel::app::screens
