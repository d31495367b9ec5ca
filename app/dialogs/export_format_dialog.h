// The question every table export starts with: which file format. Five
// radio buttons with hints, Cancel and Continue. The choice is stored in
// the root view's memory at the click, so Cancel keeps it and the next export
// of any kind opens with it.
#pragma once

#include <QPointer>
#include <QRadioButton>
#include <array>
#include <functional>

#include "app/exports/export_format.h"
#include "app/ui/kit_dialog.h"

namespace quarnel::app {

// What the export that opened the dialog does with the chosen format.
using ExportContinuation = std::function<void(Format)>;

// One choice: the radio button with the format's name and its hint below.
struct ExportFormatOption {
  QWidget* row = nullptr;
  QRadioButton* radio = nullptr;
};
ExportFormatOption build_export_format_option(Format format, const ui::UiPalette& palette, QWidget* parent);
std::array<ExportFormatOption, 5> build_export_format_options(const ui::UiPalette& palette, QWidget* parent);

class ExportFormatDialog : public ui::KitDialog {
 public:
  ExportFormatDialog(QPointer<ExportFormatMemory> memory, ExportContinuation continuation,
                     const ui::UiPalette& palette, QWidget* parent = nullptr);
  // The radio group's change: stores the format of `index` (0 to 4).
  void set_export_format(int index);
  void press_continue();

 private:
  QPointer<ExportFormatMemory> memory_;
  ExportContinuation continuation_;
};

}  // namespace quarnel::app
