/*
 * Builds and styles the small widgets of the secondary screens. The toggle and icon button
 * builders end in their style function, so the first look and a later theme change run through the
 * same code. Text is cut in two ways: set_elided_text cuts once to a given width, while
 * elide_to_width attaches a helper to the label that keeps the whole text and cuts again when the
 * size or font changes. Colours come from the palette passed in, except the input background,
 * which is read from the active theme.
 */
#include "app/screens/screen_widgets.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>

#include "app/window/theme.h"
#include "app/ui/icons.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/screen_header.h"
#include "app/ui/sized_label.h"

namespace quarnel::app::screens {

// The screen must not have a layout yet, since Qt refuses a second one. Without actions, `actions`
// and `action_row` stay null, so callers check or know which form they asked for.
ScreenFrame screen_frame(QWidget* screen, const QString& id, const ui::UiPalette& palette,
                         bool with_actions) {
  ScreenFrame frame;
  screen->setObjectName(id);
  frame.column = new QVBoxLayout(screen);
  frame.column->setContentsMargins(0, 0, 0, 0);
  frame.column->setSpacing(0);
  if (with_actions) {
    frame.actions = new QWidget(screen);
    frame.action_row = new QHBoxLayout(frame.actions);
    frame.action_row->setContentsMargins(0, 0, 0, 0);
    frame.action_row->setSpacing(ui::rem_px(palette, 0.5));
  }
  // The header takes the action row in its constructor, which is why the row is made first.
  frame.header = new ui::ScreenHeader(palette, frame.actions, screen);
  frame.column->addWidget(frame.header);
  return frame;
}

QLabel* colour_label(const QString& text, double rem_count, const QColor& colour,
                     const ui::UiPalette& palette, QWidget* parent) {
  QLabel* label = ui::sized_label(text, rem_count, palette, parent);
  set_label_colour(label, colour);
  return label;
}

void set_label_colour(QLabel* label, const QColor& colour) {
  // Scoped to the exact class: a tooltip label (a subclass) takes the style
  // of the widget it belongs to, and a rule for every widget would write the
  // tooltip in this colour on the tooltip's own background.
  const QString style = QStringLiteral(".QLabel { color: %1; background: transparent; }").arg(ui::css(colour));
  if (label->styleSheet() != style) label->setStyleSheet(style);
}

// Measures with the font the label has now, so set size and weight before calling, and call again
// when the width changes. A negative width counts as 0.
void set_elided_text(QLabel* label, const QString& text, int width) {
  const QString shown = label->fontMetrics().elidedText(text, Qt::ElideRight, std::max(width, 0));
  label->setText(shown);
  if (shown != text) label->setToolTip(text);
}

namespace {

// Holds the uncut text, because the label itself may contain only the shortened one and could not
// grow back from it when widened. It is a child of the label and is deleted with it.
class ElideToWidth : public QObject {
 public:
  ElideToWidth(QLabel* label, QString text) : QObject(label) {
    setObjectName(QStringLiteral("elide-to-width"));
    set_text(label, std::move(text));
    label->installEventFilter(this);
  }
  // A kept label told a new text: cut at once to the width it has.
  void set_text(QLabel* label, QString text) {
    text_ = std::move(text);
    const int width = label->contentsRect().width();
    // Before the label is shown its width is not yet the one the layout will give, so the whole
    // text goes in and the resize that comes with showing cuts it.
    label->setText(width > 0 && label->isVisible() ? elided(label) : text_);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A font change counts too: the same width then holds a different amount of text.
    if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange) {
      auto* label = static_cast<QLabel*>(watched);
      label->setText(elided(label));
    }
    // False lets the label handle the event as usual; the filter only listens.
    return false;
  }

 private:
  QString elided(const QLabel* label) const {
    return label->fontMetrics().elidedText(text_, Qt::ElideRight, std::max(label->contentsRect().width(), 0));
  }
  QString text_;
};

}  // namespace

// Looks for a helper already attached and tells it the new text. A second one beside it would
// write the old text back at the next resize. The cast is a dynamic_cast because the class has no
// Q_OBJECT macro, which qobject_cast needs.
void elide_to_width(QLabel* label, const QString& text) {
  for (QObject* child : label->children()) {
    if (child->objectName() == QStringLiteral("elide-to-width")) {
      if (auto* kept = dynamic_cast<ElideToWidth*>(child)) {
        kept->set_text(label, text);
        return;
      }
    }
  }
  new ElideToWidth(label, text);
}

// Call it while the label still holds its whole text: that text is read back here as the uncut
// one. Later texts go through elide_to_width.
void shrink_with_ellipsis(QLabel* label) {
  // Ignored keeps the text's own width out of the layout's reckoning. Otherwise an unwrapped label
  // would refuse to become narrower than its text and would never be cut.
  label->setSizePolicy(QSizePolicy::Ignored, label->sizePolicy().verticalPolicy());
  label->setMinimumWidth(1);
  elide_to_width(label, label->text());
}

// Changes a copy of the current font, so family and size stay. On a label with an elide helper the
// font change also triggers a new cut.
void set_weight(QLabel* label, QFont::Weight weight) {
  QFont font = label->font();
  font.setWeight(weight);
  label->setFont(font);
}

// Starts out unselected; the caller marks the chosen one with style_toggle.
QPushButton* toggle_button(const QString& id, const QString& label, const ui::UiPalette& palette,
                           QWidget* parent, const QString& icon_path) {
  auto* button = new QPushButton(label, parent);
  button->setObjectName(id);
  button->setFocusPolicy(Qt::TabFocus);
  style_toggle(button, false, palette, icon_path);
  return button;
}

// The colours are written straight into the sheet, not chosen by the "selected" property, so
// setting the property alone changes nothing on screen.
void style_toggle(QPushButton* button, bool selected, const ui::UiPalette& palette,
                  const QString& icon_path) {
  button->setProperty("selected", selected);
  const QColor text = selected ? palette.foreground : palette.muted_foreground;
  // The icon is drawn in the text colour. Pass the path on every call: with an empty one, an icon
  // set earlier keeps its former colour.
  if (!icon_path.isEmpty()) button->setIcon(ui::icon(icon_path.toStdString(), text));
  const QColor fill = selected ? palette.muted : palette.background;
  const QColor edge = selected ? palette.muted_foreground : palette.border;
  button->setStyleSheet(
      QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; "
                     "border-radius: %4px; padding: 4px 10px; font-weight: %5; } "
                     "QPushButton:focus { border-color: %6; }")
          .arg(ui::css(fill), ui::css(text), ui::css(edge))
          .arg(palette.corner_radius)
          .arg(selected ? 600 : 400)
          .arg(ui::css(palette.ring)));
}

void style_picker(QPushButton* button, const ui::UiPalette& palette) {
  ui::style_kit_button(button, ui::ButtonStyle::Outline, palette);
  // Appended, because setStyleSheet replaces the whole sheet and would drop the kit's rules. The
  // 24 px on the right leave room for the arrow, which sits 8 px from the edge.
  button->setStyleSheet(
      button->styleSheet() +
      QStringLiteral(
          " QPushButton { padding-right: 24px; } QPushButton::menu-indicator { "
          "subcontrol-origin: padding; subcontrol-position: center right; right: 8px; }"));
}

QPushButton* icon_button(const QString& id, const QString& icon_path, const QString& glyph,
                         const QString& tooltip, const ui::UiPalette& palette, QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setObjectName(id);
  button->setToolTip(tooltip);
  button->setFocusPolicy(Qt::TabFocus);
  // The glyph is set only here; style_icon_button changes colours and leaves the text alone.
  if (!ui::icon_svg(icon_path.toStdString())) button->setText(glyph);
  button->setFixedSize(28, 28);
  style_icon_button(button, icon_path, palette);
  return button;
}

void style_icon_button(QPushButton* button, const QString& icon_path,
                       const ui::UiPalette& palette) {
  if (ui::icon_svg(icon_path.toStdString()))
    button->setIcon(ui::icon(icon_path.toStdString(), palette.foreground));
  // Each arg call fills the lowest number still open, not the first in the text: border goes to
  // %1, radius to %2, accent to %3, foreground to %4 and ring to %5. Keep the calls in that order.
  button->setStyleSheet(
      QStringLiteral("QPushButton { background: transparent; color: %4; border: 1px solid %1; "
                     "border-radius: %2px; } QPushButton:hover { background: %3; } "
                     "QPushButton:focus { border-color: %5; }")
          .arg(ui::css(palette.border))
          .arg(palette.corner_radius)
          .arg(ui::css(palette.accent))
          .arg(ui::css(palette.foreground))
          .arg(ui::css(palette.ring)));
}

// Keeps its own copy of the palette for painting, so a theme change must be passed on through
// set_palette.
ToggleSwitch::ToggleSwitch(const QString& id, const ui::UiPalette& palette, QWidget* parent)
    : QAbstractButton(parent), palette_(palette) {
  setObjectName(id);
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
}

void ToggleSwitch::set_palette(const ui::UiPalette& palette) {
  palette_ = palette;
  update();
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  // Inset by half a pixel so that the 1 px outline falls on whole pixels and is not clipped at the
  // edge. The 34 by 18 widget gives a track of 33 by 17 with a radius of 8.5.
  const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const qreal radius = track.height() / 2;
  painter.setPen(QPen(isChecked() ? palette_.primary : palette_.border, 1));
  painter.setBrush(isChecked() ? palette_.primary : palette_.muted);
  painter.drawRoundedRect(track, radius, radius);
  const qreal knob = track.height() - 4;
  // The knob keeps 2 px from the track on each side. With a track from 0.5 to 33.5 the knob is 13
  // wide, starting at 2.5 when off and at 33.5 - 2 - 13 = 18.5 when on.
  const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
  painter.setPen(Qt::NoPen);
  painter.setBrush(isChecked() ? palette_.primary_foreground : palette_.muted_foreground);
  painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

// With the horizontal bar switched off, content whose minimum width exceeds the area's is cut off,
// so keep contents able to shrink.
QScrollArea* scroll_area(const QString& id, QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setObjectName(id);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The viewport would otherwise fill itself. The content is handled by the sheet's `> QWidget >
  // QWidget` selector, as QScrollArea turns on background filling for the widget it is given.
  area->viewport()->setAutoFillBackground(false);
  // A thin bar in a grey that reads on light and dark backgrounds alike.
  area->setStyleSheet(
      QStringLiteral(
          "QScrollArea#%1, QScrollArea#%1 > QWidget > QWidget { background: transparent; }"
          "QScrollArea#%1 QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; "
          "}"
          "QScrollArea#%1 QScrollBar::handle:vertical { background: rgba(128, 128, 128, 0.45); "
          "border-radius: 3px; min-height: 28px; }"
          "QScrollArea#%1 QScrollBar::add-line:vertical, QScrollArea#%1 "
          "QScrollBar::sub-line:vertical "
          "{ height: 0; }"
          "QScrollArea#%1 QScrollBar::add-page:vertical, QScrollArea#%1 "
          "QScrollBar::sub-page:vertical "
          "{ background: transparent; }")
          .arg(id));
  return area;
}

// Returns bare declarations without a selector, for the caller to put inside its own rule. The
// background comes from active_theme(), not from `palette`, so the new theme must be active before
// this is called.
QString input_style(const ui::UiPalette& palette) {
  // Inputs stand on the popover colour: white in the light themes.
  return QStringLiteral(
             "background: %1; color: %2; border: 1px solid %3; border-radius: %4px; padding: 4px "
             "6px;")
      .arg(QString::fromStdString(css_colour(active_theme()[ThemeRole::popover])),
           ui::css(palette.foreground), ui::css(palette.border))
      .arg(palette.corner_radius);
}

}  // namespace quarnel::app::screens
