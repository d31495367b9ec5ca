/*
 * Turns bot hit rows into a sortable, filterable table. One column number from 0 to 8 ties the
 * parts together: it indexes the table of labels, sort keys and widths, and it picks the cell text
 * in bot_hit_cell_text. The delegate keeps bot, filter and sort as plain fields; its setters
 * change them and call reload, query() copies them into a request, and fetcher() wraps that
 * request in a closure that asks the backend for one page.
 */
#include "app/screens/crawl/side/bot_hits_delegate.h"

#include <array>

#include "app/backend/bot_names.h"
#include "app/screens/crawl/detail/link_labels.h"
#include "app/screens/crawl/filter_menu.h"
#include "app/ui/number_format.h"
#include "app/ui/ui_text.h"
#include "core/url/iri_form.h"

namespace quarnel::app::screens {
namespace {

struct BotColumn {
  const char* label;
  const char* sort_key;  // none: the column cannot be sorted
  float width;
  bool right;
};
// The position in this array is the column's kind, so the order has to match the cases of
// bot_hit_cell_text. A column without a sort key makes column_sort and apply_column_sort treat it
// as unsortable.
constexpr std::array<BotColumn, 9> kColumns = {{
    {"crawl.col.address", "url", 320, false},
    {"crawl.logs.col.state", "matched", 120, false},
    {"crawl.col.indexability", "indexability", 120, false},
    {"crawl.logs.col.hits", "hits", 100, true},
    {"crawl.logs.col.googlebot", nullptr, 100, true},
    {"crawl.logs.col.other_search", nullptr, 100, true},
    {"crawl.logs.col.ai", nullptr, 100, true},
    {"crawl.logs.col.last", "last", 130, false},
    {"crawl.logs.col.errors", "errors", 100, true},
}};

// A kind past the table falls back to the address column, as the default case of bot_hit_cell_text
// does, so header and cells still agree.
const BotColumn& column_of(std::uint8_t kind) { return kColumns[kind < kColumns.size() ? kind : 0]; }

}  // namespace

std::string bot_hits_column_label(std::uint8_t kind) { return ui::tr_str(column_of(kind).label); }

std::string bot_hits_filter_label(std::uint8_t code) {
  // Set for codes 3, 5 and 8 alone. The other codes return from inside the switch, so the lookup
  // below never gets a null id.
  const char* finding = nullptr;
  switch (code) {
    case 1: return ui::tr_str("crawl.logs.filter.hit_by_ai");
    case 2: return ui::tr_str("crawl.logs.filter.hit_by_search");
    case 3: finding = "logs.hit_not_in_crawl"; break;
    // The pages no bot (or the bot chosen) requested, whatever the log's
    // window: not the finding "Never hit", which asks for a week of logs
    // and counts search bots alone, so it does not carry the finding's name.
    case 4: return ui::tr_str("crawl.logs.filter.no_hits");
    case 5: finding = "logs.bot_error"; break;
    case 6: return ui::tr_str("crawl.logs.filter.bot_redirect");
    case 7: return ui::tr_str("crawl.logs.filter.hit_not_indexable");
    case 8: finding = "logs.hit_despite_robots"; break;
    default: return ui::tr_str("crawl.logs.filter.all");
  }
  const FilterEntry* entry = find_filter_entry(finding);
  if (entry == nullptr || entry->english_label.empty()) return {};
  return filter_entry_label(*entry);
}

std::uint64_t bot_hits_filter_count(const store::BotHitCounts& c, std::uint8_t code) {
  // Listed in the order of the filter codes, since the code is the index: code 4 reads never_hit,
  // code 7 hit_not_indexable. The bound is checked before the array is read, and a code of 9 or
  // more gives the figure for all.
  const std::uint64_t figures[] = {c.all,       c.ai,           c.search,       c.not_in_crawl,      c.never_hit,
                                   c.bot_error, c.bot_redirect, c.hit_not_indexable, c.hit_despite_robots};
  return code < kBotHitsFilterCount ? figures[code] : c.all;
}

std::string error_share_text(std::uint64_t errors, std::uint64_t hits) {
  if (hits == 0) return "\u2013";
  // 3 errors in 8 hits make 300 / 8 = 37.5. No errors among some hits is a share of 0, which
  // differs from the dash for no hits at all.
  const double share = static_cast<double>(errors) * 100.0 / static_cast<double>(hits);
  return ui::format_decimal_places(share, 1) + "%";
}

std::string bot_hit_cell_text(const store::BotHitRow& row, std::uint8_t kind) {
  switch (kind) {
    case 1: return ui::tr_str(row.matched ? "crawl.logs.state.matched" : "crawl.logs.state.not_in_crawl");
    case 2:
      // No value leaves the cell blank rather than calling the page not indexable; 0 means
      // indexable and any other value not.
      if (!row.indexability) return {};
      return ui::tr_str(*row.indexability == 0 ? "crawl.logs.indexability.indexable"
                                               : "crawl.logs.indexability.not_indexable");
    case 3: return ui::format_count(row.hits);
    case 4: return ui::format_count(row.googlebot);
    case 5: return ui::format_count(row.other_search);
    case 6: return ui::format_count(row.ai);
    case 7: return row.last ? format_local_time(*row.last) : std::string();
    case 8: return error_share_text(row.errors, row.hits);
    default: return core::iri_form(row.url);
  }
}

std::string bot_filter_label(const std::optional<std::string>& bot) {
  if (!bot) return ui::tr_str("crawl.logs.bot.all");
  return bot_display_name(*bot);
}

BotHitsDelegate::BotHitsDelegate(BackendHandle backend, std::shared_ptr<TaskRunner> tasks, QObject* parent)
    : ListedSideRows(std::move(backend), std::move(tasks), parent) {
  columns = {0, 1, 2, 3, 4, 5, 6, 7, 8};
}

service::BotHitsQuery BotHitsDelegate::query() const {
  service::BotHitsQuery q;
  // The setters store the code unchecked, so it is brought into range here before the cast: 9 or
  // more asks for filter 0. Offset and limit are left to fetcher().
  q.filter = static_cast<store::BotHitFilter>(filter < kBotHitsFilterCount ? filter : 0);
  q.bot = bot;
  q.sort = sort;
  q.descending = descending;
  return q;
}

void BotHitsDelegate::set_bot(std::optional<std::string> id) {
  bot = std::move(id);
  reload(false);
}

void BotHitsDelegate::set_filter(std::uint8_t code) {
  filter = code;
  reload(false);
}

void BotHitsDelegate::show_filter(std::uint8_t code, bool was_showing) {
  if (code != 255) filter = code;
  // Raised before the reload, so the flag is already set when the new rows arrive. A tab already
  // on show leaves it as it was.
  if (!was_showing) autofit_pending = true;
  reload(false);
}

float BotHitsDelegate::default_width(SideColumn column) const {
  return column.kind < kColumns.size() ? kColumns[column.kind].width : 100.0f;
}

QString BotHitsDelegate::column_label(SideColumn column) const { return ui::qtext(bot_hits_column_label(column.kind)); }

bool BotHitsDelegate::right_aligned(SideColumn column) const { return column_of(column.kind).right; }

ColumnSort BotHitsDelegate::column_sort(std::size_t position) const {
  if (position >= columns.size() || !sort) return ColumnSort::none;
  const char* key = column_of(columns[position]).sort_key;
  // The null test has to come first, because a string cannot be compared with a null pointer. The
  // match goes by key and not by position, so the sort mark stays with its column wherever that
  // stands in the list.
  if (key == nullptr || *sort != key) return ColumnSort::none;
  return descending ? ColumnSort::descending : ColumnSort::ascending;
}

void BotHitsDelegate::apply_column_sort(std::size_t position, ColumnSort chosen) {
  if (position >= columns.size()) return;
  const char* key = column_of(columns[position]).sort_key;
  // An unsortable column leaves the sort in force and reloads nothing, but columns_may_differ() is
  // still called.
  if (key == nullptr) {
    columns_may_differ();
    return;
  }
  if (chosen == ColumnSort::none) {
    // Clearing both fields brings the query back to its unsorted starting state; a leftover
    // descending flag would otherwise still be sent.
    sort.reset();
    descending = false;
  } else {
    sort = std::string(key);
    descending = chosen == ColumnSort::descending;
  }
  reload(false);
  columns_may_differ();
}

std::string BotHitsDelegate::listed_text(const store::BotHitRow& row, std::uint8_t id) const {
  return bot_hit_cell_text(row, id);
}

EmptyView BotHitsDelegate::empty_view() const {
  EmptyView view;
  // A failed call comes before the empty texts, so that an error is not shown as a table without
  // hits. This view gets no button.
  if (error_) {
    view.icon = QStringLiteral("icons/triangle-alert.svg");
    view.title = ui::qtext(*error_);
    return view;
  }
  // With no filter and no bot chosen the table itself is empty; otherwise the choice may be what
  // left no rows, so the text differs. Both cases offer the log import.
  const bool plain = filter == 0 && !bot;
  view.icon = QStringLiteral("icons/bot.svg");
  view.title = ui::tr_key(plain ? "crawl.logs.empty.title" : "crawl.logs.empty_filter.title");
  view.body = ui::tr_key(plain ? "crawl.logs.empty.body" : "crawl.logs.empty_filter.body");
  view.button_id = QStringLiteral("logs-empty-import");
  view.button_label = ui::tr_key("menu.file.import_logs");
  view.button_action = Action::ImportLogs;
  return view;
}

std::vector<RowLink> BotHitsDelegate::row_links(std::uint64_t index) const {
  const RowPtr r = row(index);
  if (!r) return {};
  return address_links("crawl.logs.copy_url", "crawl.logs.open_url", r->url);
}

BotHitsDelegate::Fetch BotHitsDelegate::fetcher(std::uint64_t offset, std::uint64_t limit) const {
  // The closure gets its own copies of the handle and the query and does not capture the delegate.
  // A later change of filter, bot or sort therefore cannot alter a request already made.
  BackendHandle backend = backend_;
  service::BotHitsQuery q = query();
  q.offset = offset;
  q.limit = limit;
  return [backend, q]() -> Failable<SidePage<store::BotHitRow>> {
    Failable<store::BotHitPage> page = backend->bot_hit_rows(q);
    if (!page) return core::fail(std::move(page).error());
    return SidePage<store::BotHitRow>{std::move(page->rows), page->total};
  };
}

}  // namespace quarnel::app::screens
