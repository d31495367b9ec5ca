/*
 * Shows source lines in a list view without a widget per line. The model holds the lines and their
 * flags, and the delegate reads them from it by row and paints them; the usual data() route
 * returns nothing. While painting, source_line_runs cuts a line into coloured pieces and
 * source_indent_px says how far in they start. set_source_lines finds the model and delegate again
 * from the list, so it works on lists that source_line_rows made.
 */
#include "app/ui/source_line_rows.h"

#include <QAbstractListModel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "app/ui/number_format.h"

namespace quarnel::app::ui {
namespace {

QColor run_colour(parse::SpanKind kind, const UiPalette& palette) {
  switch (kind) {
    case parse::SpanKind::tag: return palette.info;
    case parse::SpanKind::attribute_name: return palette.warning;
    case parse::SpanKind::attribute_value: return palette.success;
    case parse::SpanKind::comment: return palette.muted_foreground;
  }
  // Reached by a value that matches no case, which then looks like a comment.
  return palette.muted_foreground;
}

// The lines and their flags, copied when they are set, so a detail that
// changes afterwards never leaves the list painting freed lines.
class SourceLinesModel : public QAbstractListModel {
 public:
  SourceLinesModel(std::vector<SourceLine> lines, std::vector<bool> changed, QObject* parent)
      : QAbstractListModel(parent) {
    take(std::move(lines), std::move(changed));
  }
  // Other lines: the same lines again change nothing, so the list keeps its
  // scroll position when the page it shows is read again.
  void set_lines(std::vector<SourceLine> lines, std::vector<bool> changed) {
    // Both lists are cut to the shorter length before the comparison, because the stored ones were
    // cut too. Otherwise five lines with four flags would never equal the stored four, and the
    // list would reset on each call.
    const std::size_t rows = std::min(lines.size(), changed.size());
    lines.resize(rows);
    changed.resize(rows);
    if (lines == lines_ && changed == changed_) return;
    beginResetModel();
    take(std::move(lines), std::move(changed));
    endResetModel();
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    // The list is flat, so a valid parent index has no children.
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
  }
  QVariant data(const QModelIndex&, int) const override { return {}; }
  const SourceLine& line(std::size_t row) const { return lines_[row]; }
  bool changed(std::size_t row) const { return changed_[row]; }

 private:
  // Keeps lines_ and changed_ equally long, so a row that is valid for one is valid for the other.
  // The length is taken before the moves empty the arguments.
  void take(std::vector<SourceLine> lines, std::vector<bool> changed) {
    const std::size_t rows = std::min(lines.size(), changed.size());
    lines_ = std::move(lines);
    changed_ = std::move(changed);
    lines_.resize(rows);
    changed_.resize(rows);
  }

  std::vector<SourceLine> lines_;
  std::vector<bool> changed_;
};

// Holds a plain pointer to the model, which must exist whenever a row is painted; source_line_rows
// gives both the same parent.
class SourceLinePainter : public QStyledItemDelegate {
 public:
  SourceLinePainter(const SourceLinesModel* lines, UiPalette palette, QObject* parent)
      : QStyledItemDelegate(parent), lines_(lines), palette_(std::move(palette)) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto row = static_cast<std::size_t>(index.row());
    // line() and changed() index without a check, so the row is tested here first.
    if (index.row() < 0 || row >= static_cast<std::size_t>(lines_->rowCount())) return;
    const SourceLine& line = lines_->line(row);
    painter->save();
    if (lines_->changed(row)) painter->fillRect(option.rect, with_alpha_times(palette_.success, 0.16));
    QFont font = option.font;
    font.setFamily(palette_.mono_family);
    font.setPixelSize(rem_px(palette_, 0.75));
    painter->setFont(font);
    const QFontMetrics metrics(font);
    // Centres the text by its ascent and descent: in an 18 px row with ascent 11 and descent 3,
    // the baseline is (18 + 11 - 3) / 2 = 13 px below the top.
    const int baseline = option.rect.top() + (option.rect.height() + metrics.ascent() - metrics.descent()) / 2;
    painter->setPen(palette_.muted_foreground);
    const int gutter = 44;
    // The number's box ends half a rem before the gutter does. With a rem of 16 px it is 36 px
    // wide, which leaves 8 px before an unindented line.
    painter->drawText(QRect(option.rect.left(), option.rect.top(), gutter - rem_px(palette_, 0.5), option.rect.height()),
                      Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(format_plain_integer(row + 1)));
    int x = option.rect.left() + gutter + source_indent_px(line, palette_);
    for (const SourceRun& run : source_line_runs(line, palette_)) {
      // Runs are painted from left to right, so once one starts beyond the right edge the rest
      // cannot be visible either.
      if (x > option.rect.right()) break;
      painter->setPen(run.colour.isValid() ? run.colour : palette_.foreground);
      painter->drawText(x, baseline, run.text);
      x += metrics.horizontalAdvance(run.text);
    }
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    // The height does not depend on the row, as the list's uniform item sizes require.
    return {100, rem_px(palette_, 1.125)};
  }
  // Stores the palette without repainting; the caller has to update the view.
  void set_palette(const UiPalette& palette) { palette_ = palette; }

 private:
  const SourceLinesModel* lines_;
  UiPalette palette_;
};

}  // namespace

std::vector<SourceRun> source_line_runs(const SourceLine& line, const UiPalette& palette) {
  const std::string_view text = line.text;
  std::vector<SourceRun> runs;
  auto add = [&](std::size_t from, std::size_t to, const QColor& colour) {
    if (to <= from) return;
    runs.push_back({QString::fromUtf8(text.data() + from, static_cast<qsizetype>(to - from)), colour});
  };
  // `at` is the first byte not yet handed out and never passes the text's end, which keeps both
  // clamps valid. In a 10-byte text, spans 2 to 5 and 4 to 20 give a plain run 0 to 2, then
  // coloured runs 2 to 5 and 5 to 10.
  std::size_t at = 0;
  for (const parse::HighlightSpan& span : line.spans) {
    const std::size_t start = std::clamp(span.start, at, text.size());
    const std::size_t end = std::clamp(span.end, start, text.size());
    add(at, start, QColor());
    add(start, end, run_colour(span.kind, palette));
    at = end;
  }
  add(at, text.size(), QColor());
  return runs;
}

int source_indent_px(const SourceLine& line, const UiPalette& palette) {
  // Rounding comes after the multiplication, so errors do not add up with depth: three levels at a
  // rem of 16 px give 21.6, hence 22 px, and not three times 7.
  return qRound(palette.rem * 0.45 * static_cast<double>(line.indent));
}

QListView* source_line_rows(std::vector<SourceLine> lines, std::vector<bool> changed, const UiPalette& palette,
                            QWidget* parent) {
  auto* list = new QListView(parent);
  // Lets the view measure one row and use that size for the others, which keeps layout cheap for
  // long pages.
  list->setUniformItemSizes(true);
  list->setSelectionMode(QAbstractItemView::NoSelection);
  list->setFocusPolicy(Qt::NoFocus);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The list is the parent of model and delegate, because setModel and setItemDelegate do not take
  // ownership.
  auto* model = new SourceLinesModel(std::move(lines), std::move(changed), list);
  list->setModel(model);
  list->setItemDelegate(new SourceLinePainter(model, palette, list));
  return list;
}

void set_source_lines(QListView* list, std::vector<SourceLine> lines, std::vector<bool> changed,
                      const UiPalette& palette) {
  auto* model = dynamic_cast<SourceLinesModel*>(list->model());
  auto* painter = dynamic_cast<SourceLinePainter*>(list->itemDelegate());
  // A list with another model or delegate is left as it is.
  if (model == nullptr || painter == nullptr) return;
  painter->set_palette(palette);
  model->set_lines(std::move(lines), std::move(changed));
  // When the lines are unchanged the model sends no reset, so this repaint is what brings a new
  // palette to the screen.
  list->viewport()->update();
}

}  // namespace quarnel::app::ui
