// A small track with a rounded fill: a count's share of a whole, in the
// overview tree (46 px) and the folders view (50 px). Its share and colours
// change in place.
#pragma once

#include <QColor>
#include <QWidget>

namespace quarnel::app::screens {

class ShareBar : public QWidget {
 public:
  ShareBar(int width, QWidget* parent);
  void set(double share, const QColor& fill, const QColor& track);
  double share() const { return share_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double share_ = 0;
  QColor fill_;
  QColor track_;
};

}  // namespace quarnel::app::screens
