/*
 * Builds labels, a scroll area and row containers styled from a palette, and changes the labels in
 * place later. text_label makes either a plain QLabel or one that elides, and set_label_text finds
 * out which by a cast, so a caller holds a QLabel pointer in both cases. A text label's size and
 * weight sit in its font and its colour in its style sheet, so set_label_style can replace the
 * colour without touching the font.
 */
#include "app/screens/ai_pages/view_parts.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/screens/ai_pages/cards_table_model.h"
#include "app/ui/icons.h"

namespace quarnel::app::ai_pages {
namespace {

// Cuts its text with an ellipsis to the width it gets.
class ElidedLabel : public QLabel {
 public:
  // The Ignored policy keeps the text's own width out of the layout's sums; otherwise a long text
  // would push its row wider instead of being cut.
  ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent), full_(text) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(0);
    setText(text);
  }
  // Before the label is shown its width is not yet the layout's, so the whole text goes in and the
  // resize cuts it.
  void set_full_text(const QString& text) {
    full_ = text;
    setText(width() > 0 && isVisible() ? fontMetrics().elidedText(full_, Qt::ElideRight, width()) : full_);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    // Cuts from full_, not from text(), which may already be shortened; so a label that grows gets
    // its lost characters back.
    setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
  }

 private:
  QString full_;
};

}  // namespace

QLabel* text_label(const QString& text, const TextStyle& style, const ui::UiPalette& palette, QWidget* parent) {
  QLabel* label = style.elide ? new ElidedLabel(text, parent) : new QLabel(text, parent);
  QFont font = label->font();
  if (style.monospace) font.setFamily(palette.mono_family);
  font.setPixelSize(ui::rem_px(palette, style.rem));
  font.setWeight(static_cast<QFont::Weight>(style.weight));
  label->setFont(font);
  // Texts may hold markup such as "<b>"; plain format shows it literally instead of letting QLabel
  // guess rich text.
  label->setTextFormat(Qt::PlainText);
  const QColor colour = style.colour.isValid() ? style.colour : palette.foreground;
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(ui::css(colour)));
  return label;
}

void set_label_text(QLabel* label, const QString& text) {
  // An eliding label is not compared first, because its text() may be the cut form and says little
  // about the full one.
  if (auto* elided = dynamic_cast<ElidedLabel*>(label)) {
    elided->set_full_text(text);
  } else if (label->text() != text) {
    label->setText(text);
  }
}

void set_label_style(QLabel* label, const QColor& colour) {
  const QString style = QStringLiteral("color: %1; background: transparent;").arg(ui::css(colour));
  // Setting a style sheet makes Qt style the widget again, so an equal one is skipped. The
  // comparison works only while this string is built exactly as in text_label.
  if (label->styleSheet() != style) label->setStyleSheet(style);
}

// Leaves the fixed size from icon_label alone, so rem should be the one the label was made with.
void set_icon(QLabel* label, std::string_view icon, double rem, const QColor& colour, const ui::UiPalette& palette) {
  label->setPixmap(ui::icon_pixmap(icon, ui::rem_px(palette, rem), colour));
}

QLabel* icon_label(std::string_view icon, double rem, const QColor& colour, const ui::UiPalette& palette,
                   QWidget* parent) {
  auto* label = new QLabel(parent);
  const int side = ui::rem_px(palette, rem);
  label->setPixmap(ui::icon_pixmap(icon, side, colour));
  label->setFixedSize(side, side);
  label->setStyleSheet(QStringLiteral("background: transparent;"));
  return label;
}

QScrollArea* plain_scroll(const char* id, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName(id);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The second selector reaches the content widget, which is a child of the viewport, itself a
  // child of the scroll area.
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(false);
  return scroll;
}

// The layout belongs to the row; a caller that does not need it may pass null.
QWidget* hbox(QWidget* parent, int spacing, QHBoxLayout** layout) {
  auto* row = new QWidget(parent);
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(spacing);
  if (layout != nullptr) *layout = l;
  return row;
}

QWidget* themed_picker(QWidget* button, const ui::UiPalette& palette) {
  // The first arg call fills %1 to %3 with the colours, and the second puts the number into %4,
  // the lowest marker left.
  button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; "
                                       "border-radius: %4px; padding: 3px 10px; text-align: left; }")
                            .arg(ui::css(palette.background), ui::css(palette.foreground), ui::css(palette.border))
                            .arg(palette.corner_radius));
  return button;
}

QColor tone(CellTone t, const ui::UiPalette& palette) { return tone_colour(t, palette); }

}  // namespace quarnel::app::ai_pages
