/*
 * Builds the widgets that screens share, with most sizes taken from the palette's rem and colours
 * from the palette or a fixed link colour. The two choice builders differ in how they decide which
 * entry is checked, by index or by text, and both end in menu_button. text_link gets its colour
 * from text_link_colour, which converts fixed RGB values through hsla_of. PresetCard creates its
 * labels once and leaves its look to set_state, which the constructor calls last and owners can
 * call again. Clicks leave these widgets through the callbacks that the caller supplies.
 */
#include "app/ui/shared_rows.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/ui/choice_button.h"
#include "app/ui/element_id.h"
#include "app/ui/icons.h"
#include "app/ui/sized_label.h"

namespace quarnel::app::ui {

namespace {

// The callback is moved into the button at construction; the label, entries and check marks follow
// through set_choices.
QPushButton* menu_button(const QString& id, const QString& label, const std::vector<QString>& choices,
                         const std::function<bool(std::size_t)>& checked, std::function<void(std::size_t)> on_choose,
                         QWidget* parent) {
  auto* button = new ChoiceButton(id, std::move(on_choose), parent);
  button->set_choices(label, choices, checked);
  return button;
}

}  // namespace

// Lightness is the middle of the largest and smallest channel, and hue is a fraction of a full
// turn. For (10, 101, 119) the largest is 0.467 and the smallest 0.039, so l is about 0.25, s
// about 0.85 and h about 0.53, which is near 190 degrees.
Hsla hsla_of(std::uint8_t r8, std::uint8_t g8, std::uint8_t b8) {
  const float r = r8 / 255.0f, g = g8 / 255.0f, b = b8 / 255.0f;
  const float max = std::max({r, g, b});
  const float min = std::min({r, g, b});
  const float d = max - min;
  Hsla out;
  out.l = (max + min) / 2;
  // Black and white are handled apart because the divisor below would be zero: 2 * l for black, 2
  // - 2 * l for white.
  if (out.l == 0 || out.l == 1) {
    out.s = 0;
  } else {
    out.s = out.l < 0.5f ? d / (2 * out.l) : d / (2 - 2 * out.l);
  }
  // In a grey all channels are equal, so there is no hue and d cannot be a divisor. This test has
  // to come before the channel comparisons.
  if (d == 0) {
    out.h = 0;
  } else if (max == r) {
    // fmod keeps the sign of its first argument, so the result can be below zero: (255, 0, 128)
    // gives about -0.08. A caller that needs 0 to 1 has to add a turn.
    out.h = std::fmod((g - b) / d, 6.0f) / 6.0f;
  } else if (max == g) {
    out.h = ((b - r) / d + 2) / 6.0f;
  } else {
    out.h = ((r - g) / d + 4) / 6.0f;
  }
  return out;
}

QColor text_link_colour(bool dark) {
  const Hsla c = dark ? hsla_of(74, 168, 255) : hsla_of(10, 101, 119);
  // A negative hue (red largest, blue above green) turns the other way round.
  return QColor::fromHslF(c.h < 0 ? c.h + 1 : c.h, c.s, c.l, c.a);
}

// The control may be null; its cell is still added, so the row keeps the same two-part layout. A
// given control is reparented into the cell by the layout and is deleted with the row.
QWidget* setting_row(const QString& title, const std::optional<QString>& description, QWidget* control,
                     const UiPalette& palette, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("setting-row"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, rem_px(palette, 0.25), 0, rem_px(palette, 0.25));
  layout->setSpacing(rem_px(palette, 1));
  auto* labels = new QWidget(row);
  labels->setObjectName(QStringLiteral("setting-labels"));
  // A fixed label width makes the controls of stacked rows start at the same x, whatever the
  // length of their titles.
  labels->setFixedWidth(210);
  auto* column = new QVBoxLayout(labels);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(rem_px(palette, 0.125));
  auto* heading = sized_label(title, 0.875, palette, labels);
  heading->setWordWrap(true);
  column->addWidget(heading);
  // Absent and empty differ here: no value adds no label, while an empty string still adds one and
  // the column spacing with it.
  if (description) {
    auto* text = sized_label(*description, 0.75, palette, labels);
    text->setObjectName(QStringLiteral("setting-description"));
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(css(palette.muted_foreground)));
    column->addWidget(text);
  }
  layout->addWidget(labels, 0, Qt::AlignTop);
  auto* cell = new QWidget(row);
  cell->setObjectName(QStringLiteral("setting-control"));
  cell->setMinimumWidth(0);
  // The control's own width hint is ignored, so a wide control does not stretch the row; the cell
  // takes what the labels leave.
  cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* cell_layout = new QHBoxLayout(cell);
  cell_layout->setContentsMargins(0, 0, 0, 0);
  if (control) cell_layout->addWidget(control);
  layout->addWidget(cell, 1, Qt::AlignTop);
  return row;
}

// selected_ starts as the opposite of the requested state. The set_state call at the end therefore
// sees a change and sets up the mark, even for a card that starts unselected.
PresetCard::PresetCard(std::size_t index, const QIcon& preset_icon, const QString& title, const QString& summary,
                       bool selected, const UiPalette& palette, QWidget* parent)
    : QWidget(parent), selected_(!selected) {
  setObjectName(element_id(QStringLiteral("preset"), index));
  setAttribute(Qt::WA_StyledBackground);
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setMinimumWidth(200);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* content = new QVBoxLayout(this);
  const int pad = rem_px(palette, 0.75);
  content->setContentsMargins(pad, pad, pad, pad);
  content->setSpacing(rem_px(palette, 0.375));
  auto* heading = new QHBoxLayout();
  heading->setSpacing(rem_px(palette, 0.5));
  const int side = rem_px(palette, 1);
  auto* glyph = new QLabel(this);
  glyph->setObjectName(QStringLiteral("preset-icon"));
  glyph->setPixmap(preset_icon.pixmap(side, side));
  glyph->setFixedSize(side, side);
  heading->addWidget(glyph);
  name_ = sized_label(title, 0.875, palette, this);
  QFont bold = name_->font();
  bold.setWeight(QFont::DemiBold);
  name_->setFont(bold);
  name_->setMinimumWidth(0);
  name_->setWordWrap(true);
  // Ignoring the width hint lets a long title wrap in the space between icon and mark instead of
  // widening the card.
  name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  heading->addWidget(name_, 1);
  mark_ = new QLabel(this);
  mark_->setObjectName(QStringLiteral("preset-selected"));
  mark_->setFixedSize(side, side);
  heading->addWidget(mark_);
  content->addLayout(heading);
  text_ = sized_label(summary, 0.75, palette, this);
  text_->setWordWrap(true);
  text_->setStyleSheet(QStringLiteral("color: %1;").arg(css(palette.muted_foreground)));
  content->addWidget(text_);
  set_state(title, summary, selected, palette);
}

// Can be called as often as the owner likes: an unchanged style is not set again, and the mark's
// icon is rendered only when the selection flips.
void PresetCard::set_state(const QString& title, const QString& summary, bool selected, const UiPalette& palette) {
  name_->setText(title);
  text_->setText(summary);
  const QColor primary = palette.primary;
  const QString background = selected ? css(with_alpha_times(primary, 0.10)) : css(palette.background);
  const QString hover = selected ? css(with_alpha_times(primary, 0.14)) : css(palette.accent);
  const QString border = selected ? css(primary) : css(palette.border);
  // The border is 2 px wide in both states and only its colour differs, so selecting a card does
  // not shift its content. The first arg call fills %1 to %3 together, with %1 in both selectors;
  // the next ones fill %4 and %5.
  const QString style = QStringLiteral("#%1 { background: %2; border: 2px solid %3; border-radius: %4px; } "
                                       "#%1:hover { background: %5; }")
                            .arg(objectName(), background, border)
                            .arg(rem_px(palette, 0.5))
                            .arg(hover);
  if (styleSheet() != style) setStyleSheet(style);
  if (selected != selected_) {
    selected_ = selected;
    const int side = rem_px(palette, 1);
    mark_->setPixmap(selected ? icon_pixmap("icons/circle-check.svg", side, primary) : QPixmap());
  }
  mark_->setVisible(selected);
}

// on_click is looked up at the moment of the click, so it may be set or replaced after
// construction, and an empty one does nothing. Releasing outside the card cancels the click.
void PresetCard::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && on_click) on_click();
}

QPushButton* text_link(const QString& id, const QString& label, std::function<void()> on_click,
                       const UiPalette& palette, QWidget* parent) {
  auto* link = new QPushButton(label, parent);
  link->setObjectName(id);
  link->setFlat(true);
  link->setCursor(Qt::PointingHandCursor);
  QFont font = link->font();
  font.setPixelSize(rem_px(palette, 0.875));
  link->setFont(font);
  const QString colour = css(text_link_colour(palette.dark));
  // The transparent 1 px border reserves the room for the focus ring, so gaining focus changes a
  // colour and does not move the text.
  link->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid transparent; "
                                     "border-radius: %2px; padding: 0; text-align: left; } "
                                     "QPushButton:hover { text-decoration: underline; } "
                                     "QPushButton:focus { border-color: %3; }")
                          .arg(colour)
                          .arg(rem_px(palette, 0.25))
                          .arg(css(palette.ring)));
  // The link is also the connection's context object, so the stored callback lives no longer than
  // the link. An empty callback is accepted and clicks then do nothing.
  QObject::connect(link, &QPushButton::clicked, link, [on_click = std::move(on_click)] { if (on_click) on_click(); });
  return link;
}

// An index past the end counts as no selection: with three choices, 2 gives the last one and 3
// gives the placeholder.
QString choice_label(const std::optional<std::size_t>& selected, const QString& placeholder,
                     const std::vector<QString>& choices) {
  if (selected && *selected < choices.size()) return choices[*selected];
  return placeholder;
}

QPushButton* choice_button(const QString& id, std::optional<std::size_t> selected, const QString& placeholder,
                           const std::vector<QString>& choices, std::function<void(std::size_t)> on_choose,
                           QWidget* parent) {
  // The predicate holds its own copy of the index. An index out of range matches no entry, in step
  // with the placeholder that choice_label then returns.
  return menu_button(id, choice_label(selected, placeholder, choices), choices,
                     [selected](std::size_t i) { return selected && *selected == i; }, std::move(on_choose), parent);
}

// The current value is the label as it stands, so a value missing from the choices is still shown,
// with no entry checked.
QPushButton* choice_button_by_value(const QString& id, const QString& current, const std::vector<QString>& choices,
                                    std::function<void(std::size_t)> on_choose, QWidget* parent) {
  return menu_button(id, current, choices, [&choices, current](std::size_t i) { return choices[i] == current; },
                     std::move(on_choose), parent);
}

// build gets the host so that it can create its child with the right parent. Both an empty build
// and a null result are allowed and leave an empty host that still has its name.
QWidget* tip_host(const QString& name, const std::function<QWidget*(QWidget*)>& build, QWidget* parent) {
  auto* host = new QWidget(parent);
  host->setObjectName(QStringLiteral("tip-") + name);
  host->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* layout = new QVBoxLayout(host);
  layout->setContentsMargins(0, 0, 0, 0);
  if (build) {
    if (QWidget* child = build(host)) layout->addWidget(child);
  }
  return host;
}

QLabel* fixed_cell(const QString& text, int width_px, bool right_aligned, QWidget* parent) {
  auto* cell = new QLabel(text, parent);
  cell->setFixedWidth(width_px);
  cell->setAlignment((right_aligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  return cell;
}

QLabel* panel_caption(const QString& text, const UiPalette& palette, QWidget* parent) {
  auto* caption = sized_label(text, 0.75, palette, parent);
  caption->setObjectName(QStringLiteral("panel-caption"));
  // The bottom margin is zero, so the caption adds no gap of its own above whatever follows it.
  caption->setContentsMargins(rem_px(palette, 0.75), rem_px(palette, 0.5), rem_px(palette, 0.75), 0);
  caption->setStyleSheet(QStringLiteral("color: %1;").arg(css(palette.muted_foreground)));
  return caption;
}

}  // namespace quarnel::app::ui
