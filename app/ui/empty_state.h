// The block a view shows when it has nothing to show: an icon, a title and a
// line of explanation, centred. The functions make a fixed block (one that
// fills a screen's content, or the compact block of a dock); `EmptyState` is
// one whose texts and colours change with the language and the theme.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>
#include <string_view>

#include "app/ui/ui_palette.h"

namespace quarnel::app::ui {

QWidget* empty_state_view(std::string_view icon_path, const QString& title, const QString& body,
                          const UiPalette& palette, QWidget* parent = nullptr);
QWidget* render_empty_state(std::string_view icon_path, const QString& title, const QString& body,
                            const UiPalette& palette, QWidget* parent = nullptr);

// A column with a 1 px border and rounded corners on the theme's panel
// background; the caller fills its layout.
QWidget* bordered_panel(const UiPalette& palette, QWidget* parent = nullptr);

// The loader icon turning for as long as it is shown.
QWidget* loading_spinner(const QColor& colour, int side, QWidget* parent = nullptr);

class EmptyState : public QWidget {
 public:
  EmptyState(std::string_view icon_path, const UiPalette& palette, QWidget* parent = nullptr);
  void set_texts(const QString& title, const QString& body);
  void restyle(const UiPalette& palette);
  QString title() const { return title_->text(); }
  QString body() const { return body_->text(); }

 private:
  std::string_view icon_path_;
  QLabel* icon_;
  QLabel* title_;
  QLabel* body_;
};

EmptyState* empty_state(std::string_view icon_path, const QString& title, const QString& body,
                        const UiPalette& palette, QWidget* parent = nullptr);

}  // namespace quarnel::app::ui
