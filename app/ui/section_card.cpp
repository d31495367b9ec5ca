/*
 * Builds a card whose header reports left clicks through a callback and whose body is shown or
 * hidden from outside. A click does not open the card by itself: the callback's owner decides and
 * then calls set_expanded, which swaps the chevron and the body's visibility. The constructor
 * leaves the card closed with empty texts, so set_texts has to follow before it says anything.
 * Style rules select widgets by object name, which is why names are set before the style sheets
 * that use them. The badge is an ordinary label that tint_badge can recolour in place later.
 */
#include "app/ui/section_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/ui/element_id.h"
#include "app/ui/icons.h"
#include "app/ui/sized_label.h"

namespace quarnel::app::ui {

namespace {

// The clickable strip of the card. It keeps no open state and just runs the callback it was given;
// its hover style is applied in a second step, once the object name exists.
class SectionHeader : public QWidget {
 public:
  SectionHeader(std::function<void()> on_toggle, const UiPalette& palette, QWidget* parent)
      : QWidget(parent), on_toggle_(std::move(on_toggle)) {
    // A QWidget subclass does not paint a style sheet background without this attribute, so the
    // hover colour would not show.
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    hover_ = css(with_alpha_times(palette.accent, 0.5));
  }
  // Call this after setObjectName: the selector is built from the name as it is now, and a later
  // rename would leave the rule matching nothing.
  void finish_style() {
    setStyleSheet(QStringLiteral("#%1:hover { background: %2; }").arg(objectName(), hover_));
  }

 protected:
  // The release counts only while the pointer is still inside, so a user can cancel a press by
  // dragging off the header. An empty callback is ignored.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && on_toggle_) on_toggle_();
  }

 private:
  std::function<void()> on_toggle_;
  QString hover_;
};

}  // namespace

QWidget* tinted_badge(const QString& text, const QColor& colour, const UiPalette& palette, QWidget* parent) {
  auto* badge = sized_label(text, 0.75, palette, parent);
  // The name must stay "badge", since the rule written by tint_badge selects by it.
  badge->setObjectName(QStringLiteral("badge"));
  QFont font = badge->font();
  font.setWeight(QFont::Medium);
  badge->setFont(font);
  tint_badge(badge, text, colour, palette);
  return badge;
}

// The widget must really be a QLabel, because the static_cast does not check it. Text and style
// are compared first, so repeating the same values does not make Qt process the style sheet again.
void tint_badge(QWidget* badge, const QString& text, const QColor& colour, const UiPalette& palette) {
  auto* label = static_cast<QLabel*>(badge);
  if (label->text() != text) label->setText(text);
  const QString style = QStringLiteral("#badge { color: %1; background: %2; border-radius: 9px; padding: %3px %4px; }")
                            .arg(css(colour), css(with_alpha_times(colour, 0.16)))
                            .arg(rem_px(palette, 0.125))
                            .arg(rem_px(palette, 0.5));
  if (label->styleSheet() != style) label->setStyleSheet(style);
}

SectionCard::SectionCard(std::size_t index, std::function<void()> on_toggle, const UiPalette& palette, QWidget* parent)
    : QWidget(parent) {
  setObjectName(element_id(QStringLiteral("section-card"), index));
  setAttribute(Qt::WA_StyledBackground);
  // Selecting by name keeps the border and background on the card itself; a bare rule would be
  // applied to its child widgets too.
  setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                    .arg(objectName(), css(palette.background), css(palette.border))
                    .arg(rem_px(palette, 0.5)));
  auto* column = new QVBoxLayout(this);
  // The 1 px margins keep the header and body from covering the card's 1 px border.
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(0);

  auto* header = new SectionHeader(std::move(on_toggle), palette, this);
  header->setObjectName(element_id(QStringLiteral("section"), index));
  header->finish_style();
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(rem_px(palette, 1), rem_px(palette, 0.75), rem_px(palette, 1), rem_px(palette, 0.75));
  row->setSpacing(rem_px(palette, 0.75));
  chevron_ = new QLabel(header);
  const int side = rem_px(palette, 1);
  chevron_->setFixedSize(side, side);
  row->addWidget(chevron_, 0, Qt::AlignVCenter);
  auto* titles = new QWidget(header);
  titles->setMinimumWidth(0);
  // With an ignored width hint and the stretch of 1 below, the titles take what the chevron and
  // badge leave over. A long title is cut at that width instead of widening the card.
  titles->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* title_column = new QVBoxLayout(titles);
  title_column->setContentsMargins(0, 0, 0, 0);
  title_column->setSpacing(rem_px(palette, 0.125));
  title_ = sized_label(QString(), 0.875, palette, titles);
  title_->setObjectName(QStringLiteral("section-title"));
  QFont bold = title_->font();
  bold.setWeight(QFont::DemiBold);
  title_->setFont(bold);
  title_column->addWidget(title_);
  subtitle_ = sized_label(QString(), 0.75, palette, titles);
  subtitle_->setObjectName(QStringLiteral("section-subtitle"));
  subtitle_->setStyleSheet(QStringLiteral("color: %1;").arg(css(palette.muted_foreground)));
  title_column->addWidget(subtitle_);
  row->addWidget(titles, 1);
  badge_ = tinted_badge(QString(), palette.primary, palette, header);
  row->addWidget(badge_, 0, Qt::AlignVCenter);
  column->addWidget(header);

  body_ = new QWidget(this);
  body_->setObjectName(element_id(QStringLiteral("section-body"), index));
  body_->setAttribute(Qt::WA_StyledBackground);
  body_->setStyleSheet(QStringLiteral("#%1 { border-top: 1px solid %2; }").arg(body_->objectName(), css(palette.border)));
  rows_ = new QVBoxLayout(body_);
  rows_->setContentsMargins(rem_px(palette, 1), rem_px(palette, 0.75), rem_px(palette, 1), rem_px(palette, 1));
  rows_->setSpacing(rem_px(palette, 0.75));
  column->addWidget(body_);
  // The flag is already false here, but the chevron has no pixmap yet, so the call still gets past
  // the early return, loads the closed icon and hides the body.
  set_expanded(false, palette);
}

// This changes the badge's text but not its tint, which stays as the constructor or a later
// tint_badge call left it.
void SectionCard::set_texts(const QString& title, const QString& subtitle, const QString& summary) {
  title_->setText(title);
  subtitle_->setText(subtitle);
  badge_->setVisible(!summary.isEmpty());
  static_cast<QLabel*>(badge_)->setText(summary);
}

void SectionCard::set_expanded(bool expanded, const UiPalette& palette) {
  // The pixmap test lets the first call through even when the flag does not change; after that,
  // repeating the same state costs no icon rendering.
  if (expanded == expanded_ && !chevron_->pixmap().isNull()) return;
  expanded_ = expanded;
  chevron_->setObjectName(expanded ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"));
  chevron_->setPixmap(icon_pixmap(expanded ? "icons/chevron-down.svg" : "icons/chevron-right.svg",
                                  rem_px(palette, 1), palette.muted_foreground));
  // A closed card shows no rows; they stay for its next opening.
  body_->setVisible(expanded);
}

}  // namespace quarnel::app::ui
