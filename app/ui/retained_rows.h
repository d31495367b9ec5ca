// The rows of a list that come and go with the data: one widget per key,
// built when its key first appears and kept, in the data's order, for as
// long as the key stays. A row whose key is gone leaves the layout at once;
// it is deleted once no menu it opened is still showing, so a handler
// running in that menu never finds its widgets freed.
#pragma once

#include <QBoxLayout>
#include <QPointer>
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

namespace quarnel::app::ui {

// Hides `row` and deletes it later, once it holds no open popup (a menu or
// dialog it opened).
void retire_row(QWidget* row);

template <class Row>
class RetainedRows {
 public:
  // The rows stand in `layout` from position `first` on; whatever follows
  // them (a stretch, say) stays after them.
  explicit RetainedRows(QBoxLayout* layout, int first = 0) : layout_(layout), first_(first) {}

  // The rows for `keys`, in that order. `make(key)` builds the row of a new
  // key (its parent is set here). Rows are moved, never rebuilt, when the
  // order changes.
  template <class Make>
  std::vector<Row*> sync(const std::vector<std::string>& keys, Make make) {
    std::vector<std::pair<std::string, QPointer<Row>>> kept;
    std::vector<Row*> out;
    kept.reserve(keys.size());
    for (const std::string& key : keys) {
      Row* row = take(key);
      if (row == nullptr) {
        row = make(key);
        row->setParent(layout_->parentWidget());
      }
      kept.emplace_back(key, row);
      out.push_back(row);
    }
    for (auto& [key, row] : rows_) {
      if (!row) continue;
      layout_->removeWidget(row);
      retire_row(row);
    }
    rows_ = std::move(kept);
    for (std::size_t i = 0; i < out.size(); ++i) {
      const int wanted = first_ + static_cast<int>(i);
      if (layout_->indexOf(out[i]) != wanted) {
        layout_->removeWidget(out[i]);
        layout_->insertWidget(wanted, out[i]);
      }
      if (out[i]->isHidden()) out[i]->show();
    }
    return out;
  }

  Row* find(const std::string& key) const {
    for (const auto& [k, row] : rows_) {
      if (k == key) return row.data();
    }
    return nullptr;
  }
  std::size_t size() const { return rows_.size(); }

 private:
  Row* take(const std::string& key) {
    for (auto it = rows_.begin(); it != rows_.end(); ++it) {
      if (it->first == key) {
        Row* row = it->second.data();
        rows_.erase(it);
        return row;
      }
    }
    return nullptr;
  }

  QBoxLayout* layout_;
  int first_;
  std::vector<std::pair<std::string, QPointer<Row>>> rows_;
};

}  // namespace quarnel::app::ui
