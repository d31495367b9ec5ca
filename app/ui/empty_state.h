// The block a screen shows where it has nothing to list: an icon, a title
// and a body text, centred in the space it is given.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>
#include <string_view>

#include "app/ui/ui_palette.h"

namespace quarnel::app::ui {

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
