// The filter bar's search field: one line of text with, at its end while a
// search narrows the table on show, how many rows it leaves, in the muted
// colour and kept clear of the typed text.
#pragma once

#include <QColor>
#include <QLineEdit>
#include <QString>

namespace quarnel::app::screens {

class SearchBox : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  QSize sizeHint() const override { return {299, QLineEdit::sizeHint().height()}; }
  // Empty: no count.
  void set_count(const QString& text, const QColor& colour);
  const QString& count_text() const { return count_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString count_;
  QColor colour_;
};

}  // namespace quarnel::app::screens
