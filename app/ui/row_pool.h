// RowPool: the rows of a retained list, one widget per key, made the first
// time its key is shown and updated in place afterwards. A pass names the
// keys to show in order (begin, place, ..., end); the rows of the keys named
// are moved into that order in the layout, the others are hidden, never
// deleted while shown, focused or holding an open popup. So a row the user
// holds (focused, hovered, its menu open) stays the same widget while the
// list around it changes. Tab walks the rows in their shown order, as it
// would walk a list built afresh in that order.
#pragma once

#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

namespace quarnel::app::ui {

class RowPool {
 public:
  // The rows go into `layout` from position `first` on; what the layout
  // holds before that position (a heading) and after the rows (a stretch)
  // stays where it is.
  explicit RowPool(QVBoxLayout* layout = nullptr, int first = 0) { attach(layout, first); }
  // For a pool made before its list. The rows' place in the Tab order is
  // where the list's widget stands at this moment.
  void attach(QVBoxLayout* layout, int first = 0);

  void begin() {
    shown_.clear();
  }
  // The row of `key`, made by `make` when the key is new, placed next.
  template <class Row>
  Row* place(const QString& key, const std::function<Row*()>& make) {
    return static_cast<Row*>(place_widget(key, [&make]() -> QWidget* { return make(); }));
  }
  QWidget* place_widget(const QString& key, const std::function<QWidget*()>& make);
  // Hides the rows of the keys not placed in this pass; when many have
  // gathered, deletes those nobody holds.
  void end();

  // The row of `key` when it was placed in the last pass.
  QWidget* shown(const QString& key) const;
  std::size_t made() const { return rows_.size(); }

 private:
  void chain_focus();

  QVBoxLayout* layout_ = nullptr;
  int first_ = 0;
  // A hidden stop the rows follow in the Tab order.
  QWidget* anchor_ = nullptr;
  // A row was made or moved since the Tab order was last set.
  bool reordered_ = false;
  std::map<QString, QWidget*> rows_;
  std::vector<QWidget*> shown_;
};

}  // namespace quarnel::app::ui
