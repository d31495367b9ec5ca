// FlowLayout: items side by side that wrap onto the next line when the row
// is full, each line as high as its tallest item (chip rows). An item wider
// than a line is given the line's width, and its height for that width.
#pragma once

#include <QLayout>
#include <QList>

namespace quarnel::app::ui {

class FlowLayout : public QLayout {
 public:
  // `spacing` in pixels between items and between lines.
  explicit FlowLayout(QWidget* parent, int spacing);
  ~FlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Lays the items out in `rect` (moving them when `apply`); the height used.
  int arrange(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> items_;
  int gap_;
};

}  // namespace quarnel::app::ui
