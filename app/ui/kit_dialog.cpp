#include "app/ui/kit_dialog.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "app/ui/focus_ring.h"
#include "app/ui/icons.h"
#include "app/ui/sized_label.h"

namespace quarnel::app::ui {

QPushButton* kit_button(const QString& id, const QString& label, ButtonStyle style, const UiPalette& palette,
                        QWidget* parent, const QString& icon_path) {
  auto* button = new QPushButton(label, parent);
  button->setObjectName(id);
  if (style == ButtonStyle::Primary) button->setDefault(true);
  if (style == ButtonStyle::Ghost) button->setFlat(true);
  style_kit_button(button, style, palette, icon_path);
  return button;
}

void style_kit_button(QPushButton* button, ButtonStyle style, const UiPalette& palette, const QString& icon_path) {
  if (!icon_path.isEmpty()) {
    const QColor colour = style == ButtonStyle::Primary ? palette.primary_foreground : palette.foreground;
    button->setIcon(icon(icon_path.toStdString(), colour));
  }
  const QString radius = QString::number(palette.corner_radius);
  switch (style) {
    case ButtonStyle::Primary:
      button->setDefault(true);
      // Focused, a ring in the label's colour inside the fill.
      button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %4; border: 1px solid %1; "
                                           "border-radius: %2px; padding: 4px 12px; } "
                                           "QPushButton:focus { border-color: %4; } "
                                           "QPushButton:disabled { background: %3; border-color: %3; }")
                                .arg(css(palette.primary), radius, css(with_alpha_times(palette.primary, 0.45)),
                                     css(palette.primary_foreground)));
      // The fill's edge sits on a page of the ring's colour in the dark
      // theme and shows nothing there: a ring inside the fill reads on both.
      {
        auto* ring = button->findChild<FocusRing*>(QStringLiteral("focus-ring"), Qt::FindDirectChildrenOnly);
        if (ring == nullptr) ring = new FocusRing(button);
        ring->set_colour(palette.primary_foreground);
      }
      break;
    case ButtonStyle::Outline:
      button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; "
                                           "border-radius: %4px; padding: 4px 12px; } "
                                           "QPushButton:hover { background: %6; } QPushButton:focus { border-color: %7; } "
                                           "QPushButton:disabled { color: %5; }")
                                .arg(css(palette.background), css(palette.foreground), css(palette.border), radius,
                                     css(palette.muted_foreground), css(palette.accent), css(palette.ring)));
      break;
    case ButtonStyle::Ghost:
      button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid transparent; "
                                           "border-radius: %2px; padding: 3px 7px; } QPushButton:hover { background: %3; } "
                                           "QPushButton:focus { border-color: %4; }")
                                .arg(css(palette.foreground), radius, css(palette.accent), css(palette.ring)));
      break;
  }
}

KitDialog::KitDialog(const QString& title, int width_px, const UiPalette& palette, QWidget* parent)
    : QDialog(parent), palette_(palette) {
  setModal(true);
  setWindowTitle(title);
  setFixedWidth(width_px);
  // A dialog is a window of its own and takes no palette from the main
  // window, so every text control it holds gets the theme's colour here.
  // The radio indicators are drawn here too: the style's own take the
  // platform's light colours, and a dark dialog then shows white circles
  // whose pale dot can hardly be told from an unchosen one.
  setStyleSheet(QStringLiteral("QDialog { background: %1; } QLabel, QRadioButton, QCheckBox { color: %2; } "
                               "QRadioButton::indicator { width: 14px; height: 14px; border-radius: 8px; "
                               "border: 1px solid %3; background: %1; } "
                               "QRadioButton::indicator:checked { border-color: %4; background: qradialgradient("
                               "cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5, stop: 0 %4, stop: 0.5 %4, "
                               "stop: 0.6 %1, stop: 1 %1); } "
                               "QRadioButton::indicator:focus { border-color: %5; }")
                    .arg(css(palette.background), css(palette.foreground), css(palette.muted_foreground),
                         css(palette.primary), css(palette.ring)));
  auto* outer = new QVBoxLayout(this);
  outer->setSpacing(rem_px(palette, 1));
  auto* heading = new QLabel(title, this);
  heading->setObjectName(QStringLiteral("dialog-title"));
  QFont font = heading->font();
  font.setPixelSize(rem_px(palette, 1));
  font.setWeight(QFont::DemiBold);
  heading->setFont(font);
  outer->addWidget(heading);
  body_ = new QVBoxLayout();
  body_->setContentsMargins(0, 0, 0, 0);
  outer->addLayout(body_);
}

void KitDialog::set_body_spacing(double rem_count) { body_->setSpacing(rem_px(palette_, rem_count)); }

QPushButton* KitDialog::add_footer_button(const QString& id, const QString& label, ButtonStyle style,
                                          const QString& icon_path) {
  if (footer_ == nullptr) {
    footer_ = new QWidget(this);
    footer_->setObjectName(QStringLiteral("dialog-footer"));
    auto* row = new QHBoxLayout(footer_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(rem_px(palette_, 0.5));
    row->addStretch(1);
    static_cast<QVBoxLayout*>(layout())->addWidget(footer_);
  }
  QPushButton* button = kit_button(id, label, style, palette_, footer_, icon_path);
  footer_->layout()->addWidget(button);
  return button;
}

QList<QPushButton*> KitDialog::footer_buttons() const {
  QList<QPushButton*> out;
  if (footer_ == nullptr) return out;
  // Layout order is the order the buttons were added.
  for (int i = 0; i < footer_->layout()->count(); ++i) {
    if (auto* button = qobject_cast<QPushButton*>(footer_->layout()->itemAt(i)->widget())) out.push_back(button);
  }
  return out;
}

void style_dialog_input(QLineEdit* input, const UiPalette& palette) {
  input->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
                                      " padding: 4px 6px; selection-background-color: %4; }")
                           .arg(css(palette.background), css(palette.foreground), css(palette.border),
                                css(palette.ring)));
}

namespace {

void fit_height_now(QDialog* dialog) {
  QLayout* layout = dialog->layout();
  if (layout == nullptr) return;
  layout->invalidate();
  layout->activate();
  const int width = dialog->width();
  // A word-wrapped label's size hint assumes some width of its own; the
  // height for the dialog's real width is what keeps its lines whole.
  const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
  dialog->resize(width, std::max(height, layout->totalMinimumSize().height()));
}

}  // namespace

void fit_height(QDialog* dialog) {
  fit_height_now(dialog);
  // Once more when the widgets just made have been polished (their style
  // sheets may change their fonts) and the ones they replace are gone.
  QTimer::singleShot(0, dialog, [dialog] { fit_height_now(dialog); });
}

QLabel* text_block(const QString& text, double rem_count, const UiPalette& palette, QWidget* parent,
                   const QColor& colour) {
  auto* label = sized_label(text, rem_count, palette, parent);
  label->setWordWrap(true);
  if (colour.isValid()) label->setStyleSheet(QStringLiteral("color: %1;").arg(css(colour)));
  return label;
}

}  // namespace quarnel::app::ui
