/*
 * Turns cached page records into the text, colour, font, tooltip and width of grid cells, and runs
 * the reload cycle that fills the cache. A change of filter, search or sort updates the members
 * that query() reads; start_reload then takes a generation from the cache and spawns a count. The
 * count's apply step does nothing unless that generation is still current. Pages are asked through
 * fetcher and report back through page_arriving, page_merged and page_failed. The width methods
 * read the user's widths and the measured headers from widths_, keyed by column id rather than by
 * position.
 */
#include "app/screens/crawl/table/pages_delegate.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <algorithm>
#include <cmath>

#include "app/i18n/translate.h"
#include "app/screens/crawl/column_catalogue.h"
#include "app/ui/cell_text.h"
#include "app/ui/tabular_figures.h"
#include "app/ui/text_width.h"
#include "app/ui/ui_text.h"
#include "core/url/iri_form.h"

namespace quarnel::app::screens {
namespace {

// Catalogue column ids: the values held in columns_ and the indexes into grid_columns(). A view
// section is a position instead and has to go through columns_ first.
constexpr std::uint8_t kAddress = 0;
constexpr std::uint8_t kContentType = 1;
constexpr std::uint8_t kStatusCode = 2;
constexpr std::uint8_t kStatus = 3;
constexpr std::uint8_t kIndexability = 4;
constexpr std::uint8_t kResponseTime = 21;
constexpr std::uint8_t kHash = 30;
// Put in for DisplayRole alone, after the test for empty text, so the alignment, colour and
// tooltip branches still see an empty string.
const QString kDash = QStringLiteral("\u2013");

// The header label's estimated need: 13 px text, 6 % slack, padding and the sort arrow.
float label_estimate(std::uint8_t column) {
  // A label estimated at 100 px needs 100 × 1.06 + 33 = 139 px.
  return ui::estimate_text_width(column_label_key(column), 13.0f) * 1.06f + 33.0f;
}

// The grid's columns in the shared width model.
SideColumn width_key(std::uint8_t column) { return SideColumn{column, 0}; }

// Text of blanks alone has to return early, since substr throws on a start of npos. For "
// text/html " the first and last kept positions are 1 and 9, so 9 characters remain.
std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::string grid_cell_text(const core::PageRecord& record, std::uint8_t column) {
  std::string text = ui::format_cell_value(record, column);
  // "text/html; charset=utf-8" becomes "text/html". Without a ";" find gives npos and substr keeps
  // the whole text. trimmed builds a new string before the assignment, so the view into `text` is
  // no longer read once `text` changes.
  if (column == kContentType) text = trimmed(std::string_view(text).substr(0, text.find(';')));
  if (ui::is_address_column(column)) text = core::iri_form(text);
  return text;
}

QColor status_code_colour(std::uint16_t code, const ui::UiPalette& palette) {
  // Zero has to be tested first, or it would fall through to danger along with codes such as 101
  // and 503.
  if (code == 0) return palette.muted_foreground;
  if (code >= 200 && code <= 299) return palette.success;
  if (code >= 300 && code <= 399) return palette.info;
  if (code >= 400 && code <= 499) return palette.warning;
  return palette.danger;
}

// 301 is normal, 404 medium, 503 demi-bold. Zero would also come out demi-bold, so data() asks
// only for a non-zero status.
int status_code_weight(std::uint16_t code) {
  if (code >= 400 && code <= 499) return QFont::Medium;
  if (code < 200 || code > 499) return QFont::DemiBold;
  return QFont::Normal;
}

QColor dimmed_text_colour(bool dark) { return dark ? QColor(0x9D, 0x98, 0x98) : QColor(0x68, 0x66, 0x52); }

PagesDelegate::PagesDelegate(BackendHandle backend, std::shared_ptr<TaskRunner> tasks, QObject* parent)
    : WindowedRows(std::move(backend), std::move(tasks), parent), columns_(tab_column_set(0)) {}

int PagesDelegate::columnCount(const QModelIndex& parent) const {
  // The table is flat: a valid parent is a cell, and cells have no children.
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

GridQuery PagesDelegate::query() const {
  GridQuery q;
  q.filter = filter_id_;
  q.search = search_;
  // An unsorted query leaves `sort` unset; otherwise the pair's second value is true for
  // ascending.
  if (sort_direction_ != kUnsorted) q.sort = std::make_pair(sort_column_, sort_direction_ == kSortAscending);
  return q;
}

QString PagesDelegate::shown_text(const core::PageRecord& record, std::uint8_t column) const {
  // A figure the crawl's analysis has not given yet is no value, not its 0.
  if (figure_to_come(column)) return {};
  return ui::qtext(grid_cell_text(record, column));
}

QVariant PagesDelegate::cell_foreground(const core::PageRecord& record, std::uint8_t column,
                                        const QString& shown) const {
  // Tested before the columns, so an empty cell is dimmed even where its status or response time
  // would give it a colour.
  if (shown.isEmpty()) return dimmed_text_colour(palette_.dark);
  switch (column) {
    case kStatusCode:
    case kStatus: return status_code_colour(record.fetch.status, palette_);
    case kIndexability:
      if (record.indexability != core::Indexability::indexable) return palette_.muted_foreground;
      break;
    case kResponseTime:
      // 3000 ms stays plain and 3001 ms turns danger. FontRole repeats this test for its weight,
      // so the two limits have to change together.
      if (record.fetch.status != 0 && record.fetch.response_ms > 3000) return palette_.danger;
      break;
    default: break;
  }
  return palette_.foreground;
}

QVariant PagesDelegate::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || static_cast<std::size_t>(index.column()) >= columns_.size()) return {};
  const std::uint8_t column = columns_[static_cast<std::size_t>(index.column())];
  const std::shared_ptr<const core::PageRecord> record = cache_.row(static_cast<std::uint64_t>(index.row()));
  // This role, the placeholder width and the alignment are answered ahead of the null check below,
  // because the view needs them for rows not fetched yet.
  if (role == LoadedRole) return record != nullptr;
  if (role == PlaceholderWidthRole) return static_cast<double>(placeholder_width(column));
  if (role == Qt::TextAlignmentRole) {
    // The dash of an empty cell stands in its middle: a right-aligned one
    // beside a left-aligned one would otherwise meet it at their border ("– –").
    if (record != nullptr && shown_text(*record, column).isEmpty()) {
      return static_cast<int>(Qt::AlignHCenter | Qt::AlignVCenter);
    }
    const bool right = grid_columns()[column].right_aligned;
    return static_cast<int>((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  }
  if (record == nullptr) return {};
  switch (role) {
    case Qt::DisplayRole: {
      const QString shown = shown_text(*record, column);
      return shown.isEmpty() ? kDash : shown;
    }
    // Unlike DisplayRole this skips grid_cell_text, so a content type keeps its parameters, and a
    // missing value is an empty string, not the dash.
    case ValueRole: return figure_to_come(column) ? QString() : ui::qtext(ui::format_cell_value(*record, column));
    case Qt::ForegroundRole: return cell_foreground(*record, column, shown_text(*record, column));
    case Qt::FontRole: {
      QFont font;
      // The figures of a numeric (right-aligned) column keep their digits in line.
      const bool numeric = grid_columns()[column].right_aligned;
      if (column == kStatusCode && record->fetch.status != 0) {
        font.setWeight(static_cast<QFont::Weight>(status_code_weight(record->fetch.status)));
      } else if (column == kResponseTime && record->fetch.status != 0 && record->fetch.response_ms > 3000) {
        font.setWeight(QFont::Medium);
      } else if (column == kHash) {
        font.setFamily(palette_.mono_family);
        font.setPixelSize(ui::rem_px(palette_, 0.75));
      } else if (!numeric) {
        // An empty variant leaves the view's own font in place. A numeric column goes on instead,
        // since it needs tabular figures even at plain weight.
        return {};
      }
      return numeric ? ui::tabular_figures(font) : font;
    }
    case Qt::ToolTipRole: {
      if (figure_to_come(column)) return ui::tr_key("crawl.col.figure_after_analysis");
      const QString shown = shown_text(*record, column);
      const QString value = ui::is_address_column(column) ? shown : ui::qtext(ui::format_cell_value(*record, column));
      if (shown.isEmpty()) return {};
      const float width = user_width(column).value_or(std::max(grid_columns()[column].width, label_estimate(column)));
      const float estimate = column == kHash ? ui::estimate_text_width(shown.toStdString(), 11.0f) * 1.25f
                                             : ui::estimate_text_width(shown.toStdString(), 13.0f) * 1.04f;
      // The shown text decides whether a tip is needed, but the tip gives the full value. In a
      // column 120 px wide the limit is 102 px: a text estimated at 100 px counts as 104 and gets
      // a tip, one at 95 px counts as 98.8 and gets none.
      if (estimate > width - 18.0f) return value;
      return {};
    }
    default: return {};
  }
}

QVariant PagesDelegate::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || static_cast<std::size_t>(section) >= columns_.size()) {
    return {};
  }
  const std::uint8_t column = columns_[static_cast<std::size_t>(section)];
  const std::string label = column_label_key(column);
  if (role == Qt::DisplayRole) return ui::qtext(label);
  if (role == Qt::ToolTipRole) {
    // sort_column_ keeps its column after the third click, so both column and direction are
    // compared; with kUnsorted neither test matches and the click hint stays.
    const char* key = "crawl.table.click_to_sort";
    if (sort_column_ == column && sort_direction_ == kSortDescending) key = "crawl.table.sorted_desc";
    if (sort_column_ == column && sort_direction_ == kSortAscending) key = "crawl.table.sorted_asc";
    const QString sorting = ui::tr_key(key, {arg("name", label)});
    if (!figure_to_come(column)) return sorting;
    return ui::tr_key("crawl.col.figure_after_analysis") + QStringLiteral("\n") + sorting;
  }
  if (role == Qt::TextAlignmentRole) return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

void PagesDelegate::reload(bool keep_rows) {
  if (!keep_rows) start_reload(Kept::none, true);
  else start_reload(sort_direction_ == kUnsorted ? Kept::fresh : Kept::stale, false);
}

void PagesDelegate::reload_from_top() { start_reload(Kept::stale, true); }

void PagesDelegate::reload_every_row() { start_reload(Kept::stale, false); }

// Each path takes its generation before the count is spawned, so the apply step can tell whether a
// later reload has overtaken it. Only Kept::none resets the model; the other two leave its
// indexes, and with them scroll position and selection, alone.
void PagesDelegate::start_reload(Kept kept, bool to_top) {
  std::uint64_t generation = 0;
  if (kept == Kept::fresh) {
    generation = cache_.reset(true);
  } else if (kept == Kept::stale) {
    generation = cache_.reset_stale();
  } else {
    // The cache and the row count change between begin and end, so the view sees one reset and no
    // state in which they disagree.
    beginResetModel();
    generation = cache_.reset(false);
    loading_ = true;
    set_rows(0);
    endResetModel();
  }
  const GridQuery q = query();
  BackendHandle backend = backend_;
  // The task works on copies of the query and the backend handle, because the members may change
  // on the UI thread meanwhile. The grid may also be destroyed before the answer, so `self` is
  // followed only in the apply step, after a null check.
  QPointer<PagesDelegate> self(this);
  answer_failed_ = false;
  tasks_->spawn(this, [backend, q, generation, kept, to_top, self]() -> ApplyStep {
    // The count is a page query for its total alone, which tells a failure from no rows.
    const GridPage counted = backend->query_urls(q, 0, 0);
    const bool failed = counted.error.has_value();
    const std::uint64_t total = counted.total;
    const bool renders = backend->crawl_uses_rendering();
    return [self, generation, kept, to_top, failed, total, renders] {
      if (!self || self->cache_.generation() != generation) return;
      self->text_only_ = !renders;
      if (failed) {
        // The rows on show and their count stay; the next poll asks again.
        // Dropped rows wait, still loading, for a count.
        self->answer_failed_ = true;
        if (kept != Kept::none) self->load_after_count(true);
        return;
      }
      self->loading_ = false;
      // Dropped rows are sized before reloaded() goes out; kept rows take their new count after
      // it, in apply_kept_count.
      if (kept == Kept::none) self->resize_to(total);
      if (!self->columns_.empty()) {
        Q_EMIT self->headerDataChanged(Qt::Horizontal, 0, static_cast<int>(self->columns_.size()) - 1);
      }
      // The signal's argument concerns the scroll position, not the cache: reload_from_top keeps
      // its rows on show yet emits false.
      Q_EMIT self->reloaded(!to_top);
      if (kept == Kept::none) self->load_after_count(false);
      else self->apply_kept_count(total);
    };
  });
}

void PagesDelegate::set_filter(const std::string& filter_id, bool tab_changed, TabKind tab) {
  if (tab_changed) {
    tab_ = tab;
    columns_changed_ = true;
    // The view learns of the new columns from the model reset in reload(false) at the end.
    // columns_changed_ stays set until page_merged has rows to fit them to.
    columns_ = tab_column_set(tab);
    if (sort_direction_ != kUnsorted && std::find(columns_.begin(), columns_.end(), sort_column_) == columns_.end()) {
      sort_direction_ = kUnsorted;
    }
  }
  filter_id_ = filter_id;
  reload(false);
}

void PagesDelegate::set_search(const std::string& search) {
  search_ = search;
  reload(false);
}

void PagesDelegate::toggle_sort(int position) {
  if (position < 0 || static_cast<std::size_t>(position) >= columns_.size()) return;
  const std::uint8_t column = columns_[static_cast<std::size_t>(position)];
  // Ascending covers both an unsorted grid and a click on another column; only a repeated click on
  // the sorted column changes it below.
  std::uint8_t direction = kSortAscending;
  if (sort_column_ == column && sort_direction_ == kSortAscending) direction = kSortDescending;
  else if (sort_column_ == column && sort_direction_ == kSortDescending) direction = kUnsorted;
  sort_column_ = column;
  sort_direction_ = direction;
  reload(false);
  Q_EMIT headerDataChanged(Qt::Horizontal, 0, static_cast<int>(columns_.size()) - 1);
}

// The closure copies all it needs, so it can run on the task runner without touching the model.
// The page's link_figures travel with its rows for page_arriving to compare.
PagesDelegate::Fetch PagesDelegate::fetcher(std::uint64_t offset, std::uint64_t limit) const {
  BackendHandle backend = backend_;
  const GridQuery q = query();
  return [backend, q, offset, limit]() -> Failable<RowsPage<core::PageRecord>> {
    GridPage page = backend->query_urls(q, offset, limit);
    if (page.error) return core::fail(std::move(*page.error));
    return RowsPage<core::PageRecord>{std::move(page.rows), page.total, page.link_figures};
  };
}

// The error text is dropped and only the flag is kept; start_reload clears it.
void PagesDelegate::page_failed(const std::string&) { answer_failed_ = true; }

void PagesDelegate::page_arriving(const RowsPage<core::PageRecord>& page) {
  // Without this return every page would repaint the whole grid. The member is set before the
  // signals, because data() and headerData() read it through figure_to_come when the view asks
  // again.
  if (page.link_figures == link_figures_) return;
  link_figures_ = page.link_figures;
  // The rows fetched before are read again as this page says; the headers
  // tell whether their figures are still to come.
  if (!columns_.empty()) Q_EMIT headerDataChanged(Qt::Horizontal, 0, static_cast<int>(columns_.size()) - 1);
  if (rowCount() > 0 && !columns_.empty()) {
    Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, static_cast<int>(columns_.size()) - 1));
  }
}

bool PagesDelegate::figure_to_come(std::uint8_t column) const { return link_figure_missing(link_figures_, column); }

void PagesDelegate::page_merged(bool got_rows) {
  Q_EMIT rows_arrived();
  // The first rows after a change of the column set fit the columns.
  if (columns_changed_ && got_rows) {
    // Cleared before the signal, so rows merged while it is being handled do not ask for a second
    // fit. A page without rows leaves the flag set for a later one.
    columns_changed_ = false;
    Q_EMIT fit_requested();
  }
}

std::optional<float> PagesDelegate::user_width(std::uint8_t column) const {
  const auto user = widths_.widths.find(width_key(column));
  if (user == widths_.widths.end()) return std::nullopt;
  return user->second;
}

// A NaN measurement falls back to the estimate and a NaN estimate to 0, so the result is never NaN
// and the callers' std::max compares real numbers.
float PagesDelegate::minimum_width(std::uint8_t column) const {
  const auto measured = widths_.header_widths.find(width_key(column));
  if (measured != widths_.header_widths.end() && !std::isnan(measured->second)) return measured->second;
  const float estimate = label_estimate(column);
  return std::isnan(estimate) ? 0.0f : estimate;
}

float PagesDelegate::column_width(std::uint8_t column) const {
  const std::optional<float> user = user_width(column);
  if (!user) return default_width(column);
  // A user width of 60 px with a minimum of 90 px shows as 90; the stored 60 is left as it is.
  return std::max(*user, minimum_width(column));
}

float PagesDelegate::default_width(std::uint8_t column) const {
  return std::max(grid_columns()[column].width, minimum_width(column));
}

// Pairs stand in view order, which lets store_drag use the section as an index into them. They
// carry the catalogue's width, not the one on screen.
std::vector<std::pair<SideColumn, float>> PagesDelegate::displayed() const {
  std::vector<std::pair<SideColumn, float>> out;
  for (const std::uint8_t column : columns_) out.emplace_back(width_key(column), grid_columns()[column].width);
  return out;
}

float PagesDelegate::header_width(std::uint8_t column, const QFont& font) const {
  QFont header = font;
  // At a scale of 0.875 a rem of 16 gives 14 px. The floor of 1 is needed because QFont does not
  // accept a pixel size of 0 or less.
  header.setPixelSize(std::max(1, static_cast<int>(std::lround(palette_.rem * kHeaderTextScale))));
  return header_width_of(static_cast<float>(QFontMetricsF(header).horizontalAdvance(ui::qtext(column_label_key(column)))));
}

std::vector<ColumnDef> PagesDelegate::column_definitions(const QFont& font, float visible_width) {
  // Header widths and the table's width have to be stored before the definitions are computed from
  // them. From then on minimum_width uses these measurements in place of its estimate.
  for (const std::uint8_t column : columns_) widths_.store_header_width(width_key(column), header_width(column, font));
  *widths_.available_width = visible_width;
  return widths_.column_definitions(displayed());
}

void PagesDelegate::store_drag(std::vector<float> sizes, int section) {
  // Cast to size_t, a section of -1 would become a huge index.
  if (section < 0) return;
  widths_.store_drag(displayed(), std::move(sizes), static_cast<std::size_t>(section));
}

void PagesDelegate::store_widths(const std::vector<float>& reported) {
  std::vector<SideColumn> keys;
  // The keys follow columns_, so `reported` has to list its widths in that same order.
  for (const std::uint8_t column : columns_) keys.push_back(width_key(column));
  widths_.store_column_widths(keys, reported);
}

float PagesDelegate::content_width(int position, const QFont& font) const {
  if (position < 0 || static_cast<std::size_t>(position) >= columns_.size()) return 0;
  const std::uint8_t column = columns_[static_cast<std::size_t>(position)];
  float widest = header_width(column, font);
  QFont cell_font = font;
  cell_font.setPixelSize(std::max(1, static_cast<int>(std::lround(palette_.rem * kHeaderTextScale))));
  // The heaviest weight status_code_weight gives, so a code of any class fits the measured width.
  if (column == kStatusCode) cell_font.setWeight(QFont::DemiBold);
  if (column == kHash) {
    cell_font.setFamily(palette_.mono_family);
    cell_font.setPixelSize(std::max(1, static_cast<int>(std::lround(palette_.rem * 0.75))));
  }
  const QFontMetricsF metrics(cell_font);
  // Shaping every cell is the costliest part of a fit. Each distinct text
  // gets a cheap bound first, the sum of its characters' advances (with some
  // room for kerning); only a text whose bound beats the widest so far is
  // shaped, widest bounds first, so most are never shaped.
  std::vector<QString> texts;
  texts.reserve(cache_.rows().size());
  for (const auto& [index, record] : cache_.rows()) texts.push_back(shown_text(*record, column));
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  QHash<char16_t, qreal> advances;
  const qreal widest_glyph = metrics.maxWidth();
  auto bound = [&](const QString& text) {
    qreal sum = 0;
    for (const QChar c : text) {
      if (c.isSurrogate()) {
        // Half of a surrogate pair has no advance of its own. Each half counts as the widest
        // glyph, which keeps the bound on the high side.
        sum += widest_glyph;
        continue;
      }
      auto it = advances.find(c.unicode());
      if (it == advances.end()) it = advances.insert(c.unicode(), metrics.horizontalAdvance(c));
      sum += *it;
    }
    // Ten characters of 7 px each give 70 × 1.02 + 2 = 73.4 px.
    return sum * 1.02 + 2.0;
  };
  // The pointers refer to elements of `texts`, which must not be changed or resized from here on.
  std::vector<std::pair<qreal, const QString*>> ranked;
  ranked.reserve(texts.size());
  for (const QString& text : texts) ranked.emplace_back(bound(text), &text);
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [limit, text] : ranked) {
    // Bounds run downwards, so once one cannot beat the widest, none after it can: with `widest`
    // at 120 a bound of 100 gives 119 and ends the loop. The 19 px must be the same here and in
    // the next line, or a wider text could be passed over.
    if (static_cast<float>(limit) + 19.0f <= widest) break;
    widest = std::max(widest, static_cast<float>(metrics.horizontalAdvance(*text)) + 19.0f);
  }
  // Rounded up first, so a fraction never cuts the text: 120.2 becomes 121, while 30 is raised to
  // 48.
  return std::clamp(std::ceil(widest), 48.0f, 900.0f);
}

void PagesDelegate::set_palette(const ui::UiPalette& palette) {
  // data() reads palette_ on every call, so announcing the whole grid as changed is enough to
  // recolour it, with no rows fetched again.
  palette_ = palette;
  if (!columns_.empty() && cache_.total() > 0) {
    Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, static_cast<int>(columns_.size()) - 1));
  }
}

}  // namespace quarnel::app::screens
