// The item renderers of short text lists: release notes, example prompts,
// plug-in chips, key bindings and change summaries. Each builds one widget
// for one item and keeps nothing; item texts are shown as plain text.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include "app/ui/ui_palette.h"

namespace quarnel::app::ui {

QWidget* render_text_line(const QString& text, const UiPalette& palette, QWidget* parent = nullptr);
// An empty `family` keeps the inherited one.
QWidget* render_small_line(const QString& text, const QString& family, const QColor& colour, const UiPalette& palette,
                           QWidget* parent = nullptr);
// A 4 x 4 dot 7 px below the top, beside text that wraps.
QWidget* render_bullet_line(const QString& text, const UiPalette& palette, QWidget* parent = nullptr);
QWidget* render_code_chip(const QString& text, const UiPalette& palette, QWidget* parent = nullptr);
// 24 px high: the label at the left, the keystroke chip at the right.
QWidget* render_shortcut_row(const QString& label, const QString& keystroke, const UiPalette& palette,
                             QWidget* parent = nullptr);
// One line; size and weight inherited from `parent`.
QWidget* render_colored_line(const QString& text, const QColor& colour, QWidget* parent = nullptr);

}  // namespace quarnel::app::ui
