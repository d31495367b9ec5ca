/*
 * Feeds the link-opportunities table: it holds the search text and the sort, turns them into a
 * backend query, and supplies the labels, widths, cell text and menu entries that the view asks
 * for. Columns are known by a small id that indexes one table of labels and widths, while the
 * backend sorts by a key numbered differently. A changed search or sort is stored first and the
 * rows are reloaded after it, since the fetch copies the query as it stands when it is built.
 */
#include "app/screens/crawl/side/opportunities_delegate.h"

#include <array>

#include "app/ui/cell_text.h"
#include "core/url/iri_form.h"
#include "app/ui/ui_text.h"
#include "core/text/unicode.h"

namespace quarnel::app::screens {
namespace {

struct OpportunityColumn {
  const char* label;
  float width;
};
// The index is the column id, so the order here must agree with the ids that the sort keys and the
// cell text use.
constexpr std::array<OpportunityColumn, 6> kColumns = {{
    {"crawl.opps.col.target", 300},
    {"crawl.opps.col.keyword", 180},
    {"crawl.opps.col.anchor", 180},
    {"crawl.opps.col.source", 300},
    {"crawl.opps.col.via_redirect", 170},
    {"crawl.opps.col.context", 420},
}};

// An id past the table falls back to the first entry: 6 reads as column 0 instead of running off
// the array.
const OpportunityColumn& column_of(std::uint8_t id) { return kColumns[id < kColumns.size() ? id : 0]; }

}  // namespace

std::string opportunities_column_label(std::uint8_t column) { return ui::tr_str(column_of(column).label); }

std::optional<std::uint8_t> opportunities_sort_key(std::uint8_t column) {
  // Indexed by column id: column 0 sorts by key 1, column 3 by key 0. Key 0 is thus a real sort
  // and cannot stand for "unsorted"; sort_state tells that.
  constexpr std::uint8_t kKeys[] = {1, 2, 3, 0};
  if (column < 4) return kKeys[column];
  return std::nullopt;
}

OpportunitiesDelegate::OpportunitiesDelegate(BackendHandle backend, std::shared_ptr<TaskRunner> tasks,
                                             QObject* parent)
    : ListedSideRows(std::move(backend), std::move(tasks), parent) {
  columns = {0, 1, 2, 3, 4, 5};
}

store::LinkOpportunityQuery OpportunitiesDelegate::query() const {
  store::LinkOpportunityQuery q;
  q.search = search;
  // In any other state q.sort stays unset and the backend gets no order, whatever sort_key still
  // holds.
  if (sort_state == kSortStateAscending || sort_state == kSortStateDescending) {
    q.sort = std::make_pair(static_cast<store::LinkOpportunitySort>(sort_key <= 3 ? sort_key : 0),
                            sort_state == kSortStateDescending);
  }
  return q;
}

void OpportunitiesDelegate::show(const std::string& search_text, bool was_showing) {
  search = search_text;
  // Set only when the table comes into view, so a new search on a table already showing does not
  // ask for another fit.
  if (!was_showing) autofit_pending = true;
  reload(false);
  columns_may_differ();
}

void OpportunitiesDelegate::set_search(const std::string& text) {
  search = text;
  reload(false);
}

std::optional<std::string> OpportunitiesDelegate::row_source_url(std::uint64_t index) const {
  const RowPtr r = row(index);
  if (!r) return std::nullopt;
  return r->source;
}

float OpportunitiesDelegate::default_width(SideColumn column) const { return column_of(column.kind).width; }

QString OpportunitiesDelegate::column_label(SideColumn column) const {
  return ui::qtext(opportunities_column_label(column.kind));
}

// The position on screen is first mapped to a column id, then to its key; the header shows an
// order only where that key is the active one.
ColumnSort OpportunitiesDelegate::column_sort(std::size_t position) const {
  if (position >= columns.size() || sort_state == kSortStateUnsorted) return ColumnSort::none;
  const std::optional<std::uint8_t> key = opportunities_sort_key(columns[position]);
  if (!key || *key != sort_key) return ColumnSort::none;
  return sort_state == kSortStateAscending ? ColumnSort::ascending : ColumnSort::descending;
}

void OpportunitiesDelegate::header_clicked(std::size_t position) {
  if (position >= columns.size()) return;
  const std::optional<std::uint8_t> key = opportunities_sort_key(columns[position]);
  if (!key) {
    // No query changes for an unsortable column; the view is only told to read its headers again.
    columns_may_differ();
    return;
  }
  // Repeated clicks on one column go ascending, descending, unsorted; a click on another column
  // starts at ascending. The comparisons need the old sort_key, so it is overwritten only
  // afterwards.
  std::uint8_t state = kSortStateAscending;
  if (*key == sort_key && sort_state == kSortStateAscending) state = kSortStateDescending;
  else if (*key == sort_key && sort_state == kSortStateDescending) state = kSortStateUnsorted;
  sort_key = *key;
  sort_state = state;
  reload(false);
  columns_may_differ();
}

void OpportunitiesDelegate::apply_column_sort(std::size_t position, ColumnSort sort) {
  if (position >= columns.size()) return;
  const std::optional<std::uint8_t> key = opportunities_sort_key(columns[position]);
  if (!key) {
    columns_may_differ();
    return;
  }
  sort_key = *key;
  sort_state = sort_state_of(sort);
  reload(false);
  columns_may_differ();
}

std::string OpportunitiesDelegate::listed_text(const store::LinkOpportunity& row, std::uint8_t id) const {
  // Addresses as a person reads them: the target and the source.
  if (id == 0 || id == 3) return core::iri_form(ui::yes_no_text(row, id));
  return ui::yes_no_text(row, id);
}

EmptyView OpportunitiesDelegate::empty_view() const {
  // A search of nothing but white space counts as no search here, though query() passes it on
  // unchanged.
  const bool plain = core::text::trim_white_space(search).empty();
  EmptyView view;
  view.icon = QStringLiteral("icons/link-2.svg");
  view.title = ui::tr_key(plain ? "crawl.opps.empty.title" : "crawl.opps.empty_search.title");
  view.body = ui::tr_key(plain ? "crawl.opps.empty.body" : "crawl.opps.empty_search.body");
  return view;
}

std::vector<RowLink> OpportunitiesDelegate::row_links(std::uint64_t index) const {
  const RowPtr r = row(index);
  if (!r) return {};
  return {shown_address_copy("crawl.opps.copy_source", r->source),
          shown_address_copy("crawl.opps.copy_target", r->target),
          RowLink{ui::tr_key("crawl.opps.copy_anchor"), ui::qtext(r->anchor), true},
          RowLink{ui::tr_key("crawl.opps.copy_context"), ui::qtext(r->context), true},
          RowLink{ui::tr_key("crawl.opps.open_source"), ui::qtext(r->source), false},
          RowLink{ui::tr_key("crawl.opps.open_target"), ui::qtext(r->target), false}};
}

OpportunitiesDelegate::Fetch OpportunitiesDelegate::fetcher(std::uint64_t offset, std::uint64_t limit) const {
  BackendHandle backend = backend_;
  const store::LinkOpportunityQuery q = query();
  // The call holds its own copies of the handle and the query, so a sort or search changed before
  // it runs does not alter what it asks.
  return [backend, q, offset, limit]() -> Failable<SidePage<store::LinkOpportunity>> {
    store::LinkOpportunityPage page = backend->link_opportunities(q, offset, limit);
    // A negative total is raised to 0 before the cast, as -1 would otherwise become a huge
    // unsigned count.
    return SidePage<store::LinkOpportunity>{std::move(page.rows),
                                            static_cast<std::uint64_t>(std::max<std::int64_t>(page.total, 0))};
  };
}

}  // namespace quarnel::app::screens
