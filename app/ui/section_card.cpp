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

class SectionHeader : public QWidget {
 public:
  SectionHeader(std::function<void()> on_toggle, const UiPalette& palette, QWidget* parent)
      : QWidget(parent), on_toggle_(std::move(on_toggle)) {
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    hover_ = css(with_alpha_times(palette.accent, 0.5));
  }
  void finish_style() {
    setStyleSheet(QStringLiteral("#%1:hover { background: %2; }").arg(objectName(), hover_));
  }

 protected:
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
  badge->setObjectName(QStringLiteral("badge"));
  QFont font = badge->font();
  font.setWeight(QFont::Medium);
  badge->setFont(font);
  set_tinted_badge(badge, text, colour, palette);
  return badge;
}

void set_tinted_badge(QWidget* badge, const QString& text, const QColor& colour, const UiPalette& palette) {
  static_cast<QLabel*>(badge)->setText(text);
  const QString sheet = QStringLiteral("#badge { color: %1; background: %2; border-radius: 9px; padding: %3px %4px; }")
                            .arg(css(colour), css(with_alpha_times(colour, 0.16)))
                            .arg(rem_px(palette, 0.125))
                            .arg(rem_px(palette, 0.5));
  if (badge->styleSheet() != sheet) badge->setStyleSheet(sheet);
}

QWidget* render_section_card(const SectionCardSpec& spec, const UiPalette& palette, QWidget* parent) {
  auto* card = new QWidget(parent);
  card->setObjectName(element_id(QStringLiteral("section-card"), spec.index));
  card->setAttribute(Qt::WA_StyledBackground);
  card->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                          .arg(card->objectName(), css(palette.background), css(palette.border))
                          .arg(rem_px(palette, 0.5)));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(0);

  auto* header = new SectionHeader(spec.on_toggle, palette, card);
  header->setObjectName(element_id(QStringLiteral("section"), spec.index));
  header->finish_style();
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(rem_px(palette, 1), rem_px(palette, 0.75), rem_px(palette, 1), rem_px(palette, 0.75));
  row->setSpacing(rem_px(palette, 0.75));
  auto* chevron = new QLabel(header);
  chevron->setObjectName(spec.expanded ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"));
  const int side = rem_px(palette, 1);
  chevron->setPixmap(icon_pixmap(spec.expanded ? "icons/chevron-down.svg" : "icons/chevron-right.svg", side,
                                 palette.muted_foreground));
  chevron->setFixedSize(side, side);
  row->addWidget(chevron, 0, Qt::AlignVCenter);
  auto* titles = new QWidget(header);
  titles->setMinimumWidth(0);
  titles->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* title_column = new QVBoxLayout(titles);
  title_column->setContentsMargins(0, 0, 0, 0);
  title_column->setSpacing(rem_px(palette, 0.125));
  auto* title = sized_label(spec.title, 0.875, palette, titles);
  title->setObjectName(QStringLiteral("section-title"));
  QFont bold = title->font();
  bold.setWeight(QFont::DemiBold);
  title->setFont(bold);
  title_column->addWidget(title);
  auto* subtitle = sized_label(spec.subtitle, 0.75, palette, titles);
  subtitle->setObjectName(QStringLiteral("section-subtitle"));
  subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(css(palette.muted_foreground)));
  title_column->addWidget(subtitle);
  row->addWidget(titles, 1);
  if (!spec.summary.isEmpty()) row->addWidget(tinted_badge(spec.summary, palette.primary, palette, header), 0, Qt::AlignVCenter);
  column->addWidget(header);

  if (spec.expanded) {
    auto* body = new QWidget(card);
    body->setObjectName(element_id(QStringLiteral("section-body"), spec.index));
    body->setAttribute(Qt::WA_StyledBackground);
    body->setStyleSheet(QStringLiteral("#%1 { border-top: 1px solid %2; }").arg(body->objectName(), css(palette.border)));
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(rem_px(palette, 1), rem_px(palette, 0.75), rem_px(palette, 1), rem_px(palette, 1));
    rows->setSpacing(rem_px(palette, 0.75));
    for (QWidget* r : spec.rows) rows->addWidget(r);
    column->addWidget(body);
  } else {
    // A closed card shows no rows; they are not kept.
    for (QWidget* r : spec.rows) delete r;
  }
  return card;
}

}  // namespace quarnel::app::ui
