/*
 * Places items in lines, wrapping where the next one no longer fits. arrange is the one walk
 * behind both heightForWidth, which only measures, and setGeometry, which also moves the items, so
 * the height promised for a width matches the lines laid out. items_ owns its items until takeAt
 * gives one up.
 */
#include "app/ui/flow_layout.h"

#include <QWidget>
#include <algorithm>

namespace quarnel::app::ui {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), gap_(spacing) {
  setContentsMargins(0, 0, 0, 0);
}

// takeAt gives null on an empty list, which ends the loop. Only the layout items are deleted;
// their widgets belong to the parent widget.
FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::itemAt(int index) const {
  // Qt walks a layout by index until it gets null, so an index past the end must give null.
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

// Width and height are taken separately: minimums of 40x10 and 20x30 give 40x30, plus the margins.
QSize FlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : items_) {
    if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
  }
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
  // One line of every item.
  int width = 0;
  int height = 0;
  for (const QLayoutItem* item : items_) {
    // A hidden item takes no room, as in arrange.
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    // Widths of 30 and 50 with a gap of 8 give 30, then 88: no gap before the first.
    width += hint.width() + (width > 0 ? gap_ : 0);
    height = std::max(height, hint.height());
  }
  const QMargins m = contentsMargins();
  return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  int x = area.x();
  int y = area.y();
  int line_height = 0;
  for (QLayoutItem* item : items_) {
    if (item->widget() != nullptr && item->widget()->isHidden()) continue;
    QSize hint = item->sizeHint();
    // An item wider than a whole line takes the line and wraps inside it.
    if (hint.width() > area.width() && area.width() > 0) {
      hint.setWidth(area.width());
      if (item->hasHeightForWidth()) hint.setHeight(item->heightForWidth(area.width()));
    }
    // right() + 1 is the true edge: in 100 px, an item at 60 that is 40 wide still fits. The first
    // test keeps a line's first item from wrapping and leaving an empty line.
    if (x > area.x() && x + hint.width() > area.right() + 1) {
      x = area.x();
      y += line_height + gap_;
      line_height = 0;
    }
    if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
    x += hint.width() + gap_;
    line_height = std::max(line_height, hint.height());
  }
  const QMargins m = contentsMargins();
  // y already contains the top margin, so only the bottom one is added.
  return y + line_height - rect.y() + m.bottom();
}

}  // namespace quarnel::app::ui
