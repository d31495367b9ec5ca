// The block a view shows when it has nothing to show: an icon, a title and a
// line of explanation, centred; its texts and colours change with the
// language and the theme.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <string_view>

#include "app/ui/ui_palette.h"

namespace quarnel::app::ui {

// The room the block is drawn for: a whole screen's content, a view inside a
// screen (which it fills), or a dock's compact panel with a smaller icon.
enum class EmptyStateSize : std::uint8_t { screen, view, dock };

// A column with a 1 px border and rounded corners on the theme's panel
// background; the caller fills its layout.
QWidget* bordered_panel(const UiPalette& palette, QWidget* parent = nullptr);

// The loader icon turning for as long as it is shown.
QWidget* loading_spinner(const QColor& colour, int side, QWidget* parent = nullptr);

class EmptyState : public QWidget {
 public:
  EmptyState(std::string_view icon_path, const UiPalette& palette, QWidget* parent = nullptr,
             EmptyStateSize size = EmptyStateSize::screen);
  void set_texts(const QString& title, const QString& body);
  void restyle(const UiPalette& palette);
  QString title() const { return title_->text(); }
  QString body() const { return body_->text(); }

 private:
  std::string_view icon_path_;
  double icon_rem_;
  QLabel* icon_;
  QLabel* title_;
  QLabel* body_;
};

EmptyState* empty_state(std::string_view icon_path, const QString& title, const QString& body,
                        const UiPalette& palette, QWidget* parent = nullptr,
                        EmptyStateSize size = EmptyStateSize::screen);

}  // namespace quarnel::app::ui
