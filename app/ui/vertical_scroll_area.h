// A scroll area that scrolls up and down only: its content is always as wide
// as the viewport, so nothing (a long label, a focused row that asks to be
// made visible) can push it sideways and cut the texts at its edges. The
// content's texts that may be long must shrink themselves (cut with "…" or
// wrapped). The area itself is no stop of the Tab key; its content's
// controls are, and one that gets the focus is scrolled into view.
#pragma once

#include <QScrollArea>

namespace quarnel::app::ui {

class VerticalScrollArea : public QScrollArea {
 public:
  explicit VerticalScrollArea(QWidget* parent = nullptr);
  // Takes `content` as QScrollArea::setWidget does and keeps it at the
  // viewport's width.
  void set_content(QWidget* content);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void fit_width();
};

}  // namespace quarnel::app::ui
