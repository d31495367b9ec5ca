#include "app/ui/row_pool.h"

#include <QApplication>
#include <algorithm>

#include "app/ui/popup_guard.h"

namespace quarnel::app::ui {
namespace {

// Hidden rows kept for their keys' return (a folder closed and opened, a
// finding that comes back); beyond this many they are let go.
constexpr std::size_t kHiddenKept = 64;

bool held(const QWidget* row) {
  const QWidget* focus = QApplication::focusWidget();
  return (focus != nullptr && (focus == row || row->isAncestorOf(focus))) || holds_open_popup(row) ||
         row->underMouse();
}

}  // namespace

void RowPool::attach(QVBoxLayout* layout, int first) {
  layout_ = layout;
  first_ = first;
  if (layout == nullptr || layout->parentWidget() == nullptr) return;
  anchor_ = new QWidget(layout->parentWidget());
  // Only a widget that takes the focus has a place in the Tab order that
  // can be set; hidden, it is never a stop itself.
  anchor_->setFocusPolicy(Qt::TabFocus);
  anchor_->hide();
}

QWidget* RowPool::place_widget(const QString& key, const std::function<QWidget*()>& make) {
  auto found = rows_.find(key);
  if (found == rows_.end()) found = rows_.emplace(key, make()).first;
  QWidget* row = found->second;
  const int position = first_ + static_cast<int>(shown_.size());
  if (layout_->indexOf(row) != position) {
    // Moved, not made again: a layout item is only the widget's place.
    if (layout_->indexOf(row) >= 0) layout_->removeWidget(row);
    layout_->insertWidget(position, row);
    reordered_ = true;
  }
  if (row->isHidden()) row->show();
  shown_.push_back(row);
  return row;
}

void RowPool::end() {
  if (reordered_) chain_focus();
  std::vector<QString> unused;
  for (const auto& [key, row] : rows_) {
    if (std::find(shown_.begin(), shown_.end(), row) != shown_.end()) continue;
    row->hide();
    unused.push_back(key);
  }
  if (unused.size() <= kHiddenKept) return;
  for (const QString& key : unused) {
    QWidget* row = rows_.at(key);
    if (held(row)) continue;
    layout_->removeWidget(row);
    rows_.erase(key);
    // Later: the pass may run inside an event handler of the list's owner.
    row->deleteLater();
  }
}

void RowPool::chain_focus() {
  reordered_ = false;
  if (anchor_ == nullptr) return;
  // A row made later stands at the end of the window's Tab order: each
  // stop of the shown rows follows the one before, from the anchor on.
  QWidget* previous = anchor_;
  auto chain = [&previous](QWidget* widget) {
    if ((widget->focusPolicy() & Qt::TabFocus) == 0) return;
    QWidget::setTabOrder(previous, widget);
    previous = widget;
  };
  for (QWidget* row : shown_) {
    chain(row);
    for (QWidget* inner : row->findChildren<QWidget*>()) chain(inner);
  }
}

QWidget* RowPool::shown(const QString& key) const {
  const auto found = rows_.find(key);
  if (found == rows_.end()) return nullptr;
  return std::find(shown_.begin(), shown_.end(), found->second) != shown_.end() ? found->second : nullptr;
}

}  // namespace quarnel::app::ui
