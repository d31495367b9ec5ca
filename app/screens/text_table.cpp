/*
 * Draws a header and rows of text cells by hand, without child widgets. Everything is laid out
 * from one row height and one list of column spans, worked out from the current width whenever
 * painting or a tooltip needs them, so the two agree. The header takes the first row height, which
 * is why turning a y position into a row subtracts one. Rows can be picked by mouse or keyboard
 * only once an activation callback is set.
 */
#include "app/screens/text_table.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>

namespace quarnel::app::screens {

TextTable::TextTable(const ui::UiPalette& palette, QWidget* parent)
    : QWidget(parent), palette_(palette) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Also sets the row height, which painting and hit testing divide by.
  set_font_rem(0.75);
}

void TextTable::set_palette(const ui::UiPalette& palette) {
  palette_ = palette;
  update();
}

void TextTable::set_font_rem(double rem_count) {
  QFont f = font();
  f.setPixelSize(ui::rem_px(palette_, rem_count));
  setFont(f);
  // Twelve pixels of air around the text, and at least 22 in all: a font 15 high gives 27, one 8
  // high gives 22.
  row_height_ = std::max(22, QFontMetrics(f).height() + 12);
  updateGeometry();
  update();
}

void TextTable::set_columns(std::vector<TextColumn> columns) {
  columns_ = std::move(columns);
  updateGeometry();
  update();
}

void TextTable::set_on_activate(std::function<void(std::size_t)> on_activate) {
  on_activate_ = std::move(on_activate);
  // Without a callback the table is plain text: it takes no focus, so tabbing passes it by, and
  // shows no hand cursor.
  setFocusPolicy(on_activate_ ? Qt::StrongFocus : Qt::NoFocus);
  setCursor(on_activate_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TextTable::mouseReleaseEvent(QMouseEvent* event) {
  // With rows 27 high, y = 60 gives 60 / 27 - 1 = 1, the second row; a release on the header gives
  // -1 and is passed on.
  const int r = static_cast<int>(event->position().y()) / row_height_ - 1;
  if (!on_activate_ || event->button() != Qt::LeftButton || r < 0 || r >= static_cast<int>(rows_.size())) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  current_ = static_cast<std::size_t>(r);
  update();
  on_activate_(*current_);
}

void TextTable::keyPressEvent(QKeyEvent* event) {
  if (!on_activate_ || rows_.empty()) {
    QWidget::keyPressEvent(event);
    return;
  }
  const std::size_t last = rows_.size() - 1;
  switch (event->key()) {
    // With no current row yet, Down and Up both start at the first; at the ends they stay put
    // instead of wrapping round.
    case Qt::Key_Down: current_ = current_ ? std::min(*current_ + 1, last) : 0; break;
    case Qt::Key_Up: current_ = current_ && *current_ > 0 ? *current_ - 1 : 0; break;
    case Qt::Key_Home: current_ = 0; break;
    case Qt::Key_End: current_ = last; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (current_) on_activate_(*current_);
      return;
    default: QWidget::keyPressEvent(event); return;
  }
  update();
}

void TextTable::set_rows(std::vector<std::vector<TextCell>> rows) {
  rows_ = std::move(rows);
  // The current row is kept by position, not by content, and dropped when the new rows are too few
  // to have it.
  if (current_ && *current_ >= rows_.size()) current_.reset();
  updateGeometry();
  update();
}

QString TextTable::cell_text(std::size_t row, std::size_t column) const {
  if (row >= rows_.size() || column >= rows_[row].size()) return {};
  return rows_[row][column].text;
}

QSize TextTable::sizeHint() const {
  int fixed = 0;
  for (const TextColumn& c : columns_) fixed += c.width > 0 ? c.width : std::max(c.min_width, 40);
  const int n = static_cast<int>(std::max<std::size_t>(columns_.size(), 1));
  return {fixed + 2 * padding_ * n, row_height_ * static_cast<int>(rows_.size() + 1) + 2};
}

QSize TextTable::minimumSizeHint() const {
  // No minimum width, so a layout may squeeze the table and its texts are elided; the height is
  // kept in full.
  return {0, sizeHint().height()};
}

std::vector<std::pair<int, int>> TextTable::column_spans() const {
  std::vector<std::pair<int, int>> spans;
  if (columns_.empty()) return spans;
  int fixed = 0;
  int sharing = 0;
  for (const TextColumn& c : columns_) {
    if (c.width > 0)
      fixed += c.width + 2 * padding_;
    else
      ++sharing;
  }
  // What the fixed columns and all padding leave is shared equally. At width 402 with padding 8,
  // one column of 100 and two sharing: 402 - 2 - 116 - 32 = 252, so 126 each.
  const int free = std::max(0, width() - 2 - fixed - sharing * 2 * padding_);
  int x = 1;
  for (const TextColumn& c : columns_) {
    // A minimum width can push the columns past the right edge, where painting clips them.
    int w = c.width > 0 ? c.width : std::max(c.min_width, sharing > 0 ? free / sharing : 0);
    spans.emplace_back(x + padding_, w);
    x += w + 2 * padding_;
  }
  return spans;
}

void TextTable::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect frame = rect().adjusted(0, 0, -1, -1);
  const qreal radius = ui::rem_px(palette_, 0.375);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(frame), radius, radius);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setClipPath(clip);
  const auto spans = column_spans();
  const QColor header_background = ui::placed_over(palette_.background, palette_.muted);
  const QColor stripe = ui::with_alpha_times(palette_.muted, 0.55);

  // A row with fewer cells than there are columns leaves the others blank; a cell without a valid
  // colour takes the normal text colour.
  auto draw_row = [&](int y, const std::vector<TextCell>* cells, bool header) {
    for (std::size_t c = 0; c < spans.size(); ++c) {
      const auto [x, w] = spans[c];
      QString text;
      QColor colour = header ? palette_.muted_foreground : palette_.foreground;
      if (header) {
        text = columns_[c].heading;
      } else if (cells != nullptr && c < cells->size()) {
        text = (*cells)[c].text;
        if ((*cells)[c].colour.isValid()) colour = (*cells)[c].colour;
      }
      painter.setPen(colour);
      const QString shown = painter.fontMetrics().elidedText(text, Qt::ElideRight, w);
      painter.drawText(QRect(x, y, w, row_height_),
                       static_cast<int>(columns_[c].align | Qt::AlignVCenter), shown);
    }
  };

  painter.fillRect(QRect(0, 0, width(), row_height_), header_background);
  QFont header_font = font();
  header_font.setWeight(QFont::Medium);
  painter.setFont(header_font);
  draw_row(1, nullptr, true);
  painter.setFont(font());
  // Limits painting to rows around the strip to be redrawn, last being exclusive. With rows 27
  // high and a strip from 60 to 100, first is 33 / 27 = 1 and last is 100 / 27 + 1 = 4, or the row
  // count if smaller.
  const int first = std::max(0, (event->rect().top() - row_height_) / row_height_);
  const int last =
      std::min(static_cast<int>(rows_.size()), event->rect().bottom() / row_height_ + 1);
  for (int r = first; r < last; ++r) {
    const int y = row_height_ * (r + 1) + 1;
    if (r % 2 == 1) painter.fillRect(QRect(0, y, width(), row_height_), stripe);
    if (current_ == static_cast<std::size_t>(r)) {
      painter.fillRect(QRect(0, y, width(), row_height_), ui::with_alpha_times(palette_.primary, 0.12));
      if (hasFocus()) {
        painter.setPen(QPen(palette_.ring, 1));
        painter.drawRect(QRectF(1.5, y + 0.5, width() - 3, row_height_ - 1));
      }
    }
    draw_row(y, &rows_[static_cast<std::size_t>(r)], false);
  }
  // The border comes last, over the row fills, and unclipped so that its smoothed corners are not
  // cut.
  painter.setClipping(false);
  painter.setPen(QPen(palette_.border, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

bool TextTable::event(QEvent* event) {
  // The ring around the current row is painted only with focus, so gaining or losing it needs a
  // repaint.
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) update();
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int r = help->pos().y() / row_height_ - 1;
    const auto spans = column_spans();
    for (std::size_t c = 0; c < spans.size(); ++c) {
      if (help->pos().x() >= spans[c].first && help->pos().x() < spans[c].first + spans[c].second &&
          r >= 0) {
        // The tooltip gives the full text of a cell that may be elided; below the last row
        // cell_text returns an empty text and any open tooltip is hidden.
        const QString text = cell_text(static_cast<std::size_t>(r), c);
        if (!text.isEmpty()) {
          QToolTip::showText(help->globalPos(), text, this);
          return true;
        }
      }
    }
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  return QWidget::event(event);
}

}  // namespace quarnel::app::screens
