// The header line at the top of a desktop screen: its title, a one-line
// explanation under it (the region by which the window is dragged,
// "hdr-drag"), and the screen's own actions at the other end. The title block
// takes the width the actions leave, so long texts never push the actions
// out. Its texts and colours change with the language and the theme.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "app/ui/ui_palette.h"

namespace quarnel::app::ui {

// What lies under the header: the theme's secondary colour, or the screen's
// own background showing through.
enum class HeaderFill : std::uint8_t { secondary, none };

class ScreenHeader : public QWidget {
 public:
  // `trailing` may be null; the header takes it over.
  ScreenHeader(const UiPalette& palette, QWidget* trailing, QWidget* parent = nullptr,
               HeaderFill fill = HeaderFill::secondary);
  void set_texts(const QString& title, const QString& subtitle);
  void restyle(const UiPalette& palette);
  QLabel* title_label() const { return title_; }
  QLabel* subtitle_label() const { return subtitle_; }

 private:
  HeaderFill fill_;
  QLabel* title_;
  QLabel* subtitle_;
};

// A header with its texts set.
ScreenHeader* header_drag_cell(const QString& title, const QString& subtitle, QWidget* trailing,
                               const UiPalette& palette, QWidget* parent = nullptr,
                               HeaderFill fill = HeaderFill::secondary);

}  // namespace quarnel::app::ui
