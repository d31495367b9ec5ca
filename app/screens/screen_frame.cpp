/*
 * Shared frame pieces for screens: panels that paint their style sheet, the header bar, the empty
 * state and the functions that put theme colours on labels, fills and inputs. The header bar and
 * the empty state are built with blank labels, get their wording from set_texts, and take new
 * colours through restyle without being rebuilt. PaletteWatch lets a caller skip that restyling
 * while the theme stays the same. Most functions take the palette as an argument, but
 * follow_window_palette, and theme_inputs through it, read the current one from ui_palette().
 */
#include "app/screens/screen_frame.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPalette>
#include <QStyleOption>
#include <QVBoxLayout>

#include "app/screens/settings/settings_blocks.h"
#include "app/ui/icons.h"
#include "app/window/theme.h"

namespace quarnel::app::screens {
using ui::placed_over;
using ui::with_alpha_times;
// A QWidget subclass does not draw its style sheet's background by itself, so the style is asked
// to paint it, with this widget's state and rectangle in the option.
void StyledPanel::paintEvent(QPaintEvent*) {
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

ActivatedPanel::ActivatedPanel(std::function<void()> activate, QWidget* parent)
    : StyledPanel(parent), activate_(std::move(activate)) {
  setAttribute(Qt::WA_StyledBackground);
  // StrongFocus accepts focus from both Tab and a click; without it keyPressEvent would not be
  // reached.
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
}

// Acts on the release, so a press that is dragged off the panel before letting go does nothing. An
// empty callback is allowed.
void ActivatedPanel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && activate_) activate_();
}

void ActivatedPanel::keyPressEvent(QKeyEvent* event) {
  const bool activating = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
  if (activating && activate_) activate_();
  // Ignored even after activating, so Qt hands the key to the parent. An ActivatedPanel around
  // this one would therefore act on the same key press.
  event->ignore();
}

QWidget* new_slot(QWidget* parent) {
  auto* slot = new QWidget(parent);
  auto* layout = new QVBoxLayout(slot);
  layout->setContentsMargins(0, 0, 0, 0);
  return slot;
}

// `trailing` may be null; otherwise the layout makes it a child of the bar, which then owns it.
HeaderBar::HeaderBar(QWidget* trailing, const ui::UiPalette& palette, QWidget* parent) : StyledPanel(parent) {
  setObjectName(QStringLiteral("screen-header"));
  setMinimumHeight(64);
  QHBoxLayout* row = row_layout(this, palette, 1);
  row->setContentsMargins(ui::rem_px(palette, 1.25), ui::rem_px(palette, 0.75), ui::rem_px(palette, 1.25),
                          ui::rem_px(palette, 0.75));
  auto* drag = new QWidget(this);
  drag->setObjectName(QStringLiteral("hdr-drag"));
  QVBoxLayout* texts = column_layout(drag, palette, 0.125);
  title_ = text_at(QString(), 1.125, palette, drag, QColor(), QFont::DemiBold, false);
  texts->addWidget(title_);
  subtitle_ = text_at(QString(), 0.875, palette, drag, palette.muted_foreground, QFont::Normal, true);
  subtitle_->setObjectName(QStringLiteral("hdr-drag-sub"));
  texts->addWidget(subtitle_);
  // Stretch 1 gives the text side all the spare width and so pushes the trailing element to the
  // right end.
  row->addWidget(drag, 1);
  if (trailing) row->addWidget(trailing);
  // Comes last because restyle writes to both labels, which must exist by then.
  restyle(palette);
}

void HeaderBar::set_texts(const QString& title, const QString& subtitle) {
  title_->setText(title);
  subtitle_->setText(subtitle);
}

// The rule names the bar's id, so the border and background stay off the labels and the trailing
// element inside. It stops matching if the object name is changed.
void HeaderBar::restyle(const ui::UiPalette& palette) {
  const QString style = QStringLiteral("#screen-header { border-bottom: 1px solid %1; background: %2; }")
                            .arg(ui::css(palette.border), ui::css(palette.muted));
  if (styleSheet() != style) setStyleSheet(style);
  set_text_colour(title_, palette.foreground);
  set_text_colour(subtitle_, palette.muted_foreground);
}

HeaderBar* screen_header_bar(const QString& title, const QString& subtitle, QWidget* trailing,
                             const ui::UiPalette& palette, QWidget* parent) {
  auto* bar = new HeaderBar(trailing, palette, parent);
  bar->set_texts(title, subtitle);
  return bar;
}

// Joins five colours and the rem size into one string and compares it with the last one. The first
// call answers true, since `seen_` starts empty. Asking also records the answer, so each
// independent user needs a watch of its own: of two sharing one, the second would be told false.
bool PaletteWatch::changed(const ui::UiPalette& palette) {
  const QString now = QStringList{ui::css(palette.background), ui::css(palette.foreground), ui::css(palette.primary),
                                  ui::css(palette.border), ui::css(palette.muted), QString::number(palette.rem)}
                          .join(QLatin1Char(' '));
  if (now == seen_) return false;
  seen_ = now;
  return true;
}

void set_text_colour(QLabel* label, const QColor& colour) {
  const QString style = QStringLiteral("color: %1;").arg(ui::css(colour));
  if (label->styleSheet() != style) label->setStyleSheet(style);
}

// Give the widget its object name before this call: the rule is written for the name found here,
// and a later rename would leave the fill unmatched.
void fill_background(QWidget* widget, const QColor& colour) {
  // A style sheet for this widget alone: a palette set here would stop the
  // window's palette from reaching the inputs inside.
  if (widget->objectName().isEmpty()) widget->setObjectName(QStringLiteral("screen-fill"));
  widget->setAttribute(Qt::WA_StyledBackground);
  widget->setStyleSheet(QStringLiteral("#%1 { background: %2; }").arg(widget->objectName(), ui::css(colour)));
}

// Starts from the input's own palette, so roles not named below keep their values. A null input is
// accepted and skipped.
void follow_window_palette(QWidget* input) {
  if (input == nullptr) return;
  const ui::UiPalette theme = ui_palette();
  QPalette palette = input->palette();
  // In a dark theme the field is the muted colour at 0.6 of its alpha over the background, which
  // sets it off from the page; in a light theme it equals the background.
  palette.setColor(QPalette::Base, theme.dark ? placed_over(theme.background, with_alpha_times(theme.muted, 0.6))
                                              : theme.background);
  palette.setColor(QPalette::Text, theme.foreground);
  palette.setColor(QPalette::PlaceholderText, theme.muted_foreground);
  palette.setColor(QPalette::Window, theme.background);
  palette.setColor(QPalette::WindowText, theme.foreground);
  palette.setColor(QPalette::Button, theme.secondary);
  palette.setColor(QPalette::ButtonText, theme.foreground);
  palette.setColor(QPalette::Highlight, theme.primary);
  // Must follow the Text line above: setColor without a group writes every group, the disabled one
  // included, and would overwrite this.
  palette.setColor(QPalette::Disabled, QPalette::Text, theme.muted_foreground);
  if (input->palette() != palette) input->setPalette(palette);
  // A text area paints through its viewport, which keeps a palette of its own.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(input)) {
    if (area->viewport()->palette() != palette) area->viewport()->setPalette(palette);
  }
}

// Searches all depths below `root` but not `root` itself. Inputs added later need another call.
void theme_inputs(QWidget* root) {
  for (QWidget* child : root->findChildren<QWidget*>()) {
    // A button with a style sheet of its own already has its colours and is left alone.
    const bool plain_button = qobject_cast<QPushButton*>(child) && child->styleSheet().isEmpty();
    if (plain_button || qobject_cast<QLineEdit*>(child) || qobject_cast<QPlainTextEdit*>(child) ||
        qobject_cast<QComboBox*>(child)) {
      follow_window_palette(child);
    }
  }
}

// The icon name is copied into `icon_` because restyle draws the glyph again, when the caller's
// text may be gone. Equal stretches above and below keep the group in the middle.
EmptyPanel::EmptyPanel(std::string_view icon, const ui::UiPalette& palette, QWidget* parent)
    : QWidget(parent), icon_(icon) {
  setObjectName(QStringLiteral("empty-state"));
  QVBoxLayout* column = column_layout(this, palette, 0.5);
  const int pad = ui::rem_px(palette, 1.5);
  column->setContentsMargins(pad, pad, pad, pad);
  column->addStretch(1);
  glyph_ = icon_label(icon, 2, ui::with_alpha_times(palette.muted_foreground, 0.7), palette, this);
  column->addWidget(glyph_, 0, Qt::AlignHCenter);
  heading_ = text_at(QString(), 0.875, palette, this, QColor(), QFont::DemiBold, false);
  column->addWidget(heading_, 0, Qt::AlignHCenter);
  text_ = text_at(QString(), 0.75, palette, this, palette.muted_foreground);
  text_->setAlignment(Qt::AlignHCenter);
  // The same 360 is measured in set_texts; change both together, or the fixed height no longer
  // fits the wrapped lines.
  text_->setFixedWidth(360);
  column->addWidget(text_, 0, Qt::AlignHCenter);
  column->addStretch(1);
}

void EmptyPanel::set_texts(const QString& title, const QString& body) {
  heading_->setText(title);
  text_->setText(body);
  // Fixed to the wrapped text's size: a centred item gets no height for its width.
  text_->setFixedHeight(text_->heightForWidth(360));
}

// A pixmap has its colour painted in, so the glyph is drawn anew. Its 2 rem size and 0.7 alpha
// repeat the constructor's values and should stay equal to them.
void EmptyPanel::restyle(const ui::UiPalette& palette) {
  const int side = ui::rem_px(palette, 2);
  glyph_->setPixmap(ui::icon_pixmap(icon_, side, ui::with_alpha_times(palette.muted_foreground, 0.7)));
  set_text_colour(heading_, palette.foreground);
  set_text_colour(text_, palette.muted_foreground);
}

}  // namespace quarnel::app::screens
