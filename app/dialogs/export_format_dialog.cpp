/*
 * Asks for one of five export formats and passes the answer to a callback. The constructor builds
 * radio rows whose array index, button id and Format value are the same number, 0 to 4. A click
 * goes through set_export_format into the shared memory object, and press_continue reads the
 * format back from there rather than from the buttons. That object is held through a QPointer, so
 * each use first checks that it still exists.
 */
#include "app/dialogs/export_format_dialog.h"

#include <QButtonGroup>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "app/exports/export_jobs.h"
#include "app/ui/ui_text.h"

namespace quarnel::app {

ExportFormatOption build_export_format_option(Format format, const ui::UiPalette& palette, QWidget* parent) {
  const QString name = ui::qtext(format_extension(format));
  auto* row = new QWidget(parent);
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The label stays the format's own name in every language.
  auto* radio = new QRadioButton(name.toUpper(), row);
  radio->setObjectName(name);
  column->addWidget(radio);
  auto* hint = ui::text_block(ui::qtext(export_format_hint_key(static_cast<std::uint8_t>(format))), 0.75, palette, row,
                              palette.muted_foreground);
  // The suffix keeps the two widgets apart in lookups by object name: for the extension "csv" the
  // radio is "csv" and its hint "csv-hint".
  hint->setObjectName(name + QStringLiteral("-hint"));
  // Under the label, past the indicator.
  hint->setContentsMargins(radio->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                               radio->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing),
                           0, 0, 0);
  column->addWidget(hint);
  return {row, radio};
}

std::array<ExportFormatOption, 5> build_export_format_options(const ui::UiPalette& palette, QWidget* parent) {
  std::array<ExportFormatOption, 5> out{};
  for (int i = 0; i < 5; ++i) out[i] = build_export_format_option(static_cast<Format>(i), palette, parent);
  return out;
}

ExportFormatDialog::ExportFormatDialog(QPointer<ExportFormatMemory> memory, ExportContinuation continuation,
                                       const ui::UiPalette& palette, QWidget* parent)
    : ui::KitDialog(ui::tr_key("app.export.format.title"), 460, palette, parent),
      memory_(std::move(memory)),
      continuation_(std::move(continuation)) {
  set_body_spacing(0.75);
  auto* description = ui::text_block(ui::tr_key("app.export.format.description"), 0.875, palette, this);
  description->setObjectName(QStringLiteral("ef-description"));
  body()->addWidget(description);
  auto* group_box = new QWidget(this);
  group_box->setObjectName(QStringLiteral("export-format"));
  auto* column = new QVBoxLayout(group_box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::rem_px(palette, 0.5));
  // The radios sit in separate row widgets, so Qt's automatic exclusivity among siblings does not
  // join them; the group keeps a single one checked.
  auto* group = new QButtonGroup(group_box);
  const auto options = build_export_format_options(palette, group_box);
  // A gone root view shows CSV.
  const int selected = memory_ ? static_cast<int>(memory_->format) : 0;
  for (int i = 0; i < 5; ++i) {
    group->addButton(options[i].radio, i);
    column->addWidget(options[i].row);
    options[i].radio->setChecked(i == selected);
  }
  // idClicked fires on user clicks and not on setChecked, so the initial selection above writes
  // nothing into the memory.
  connect(group, &QButtonGroup::idClicked, this, [this](int id) { set_export_format(id); });
  body()->addWidget(group_box, 1);
  auto* cancel = add_footer_button(QStringLiteral("ef-cancel"), ui::tr_key("app.cancel"), ui::ButtonStyle::Outline);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* ok = add_footer_button(QStringLiteral("ef-ok"), ui::tr_key("app.export.format.continue"),
                               ui::ButtonStyle::Primary);
  connect(ok, &QPushButton::clicked, this, &ExportFormatDialog::press_continue);
}

void ExportFormatDialog::set_export_format(int index) {
  // Ids outside 0 to 4 are dropped before the cast, so 5 leaves the stored format as it was.
  if (!memory_ || index < 0 || index > 4) return;
  memory_->format = static_cast<Format>(index);
}

void ExportFormatDialog::press_continue() {
  // Closing comes first, so the continuation runs with this dialog already accepted. Without the
  // memory object or a callback the dialog still closes, but no export follows.
  accept();
  if (memory_ && continuation_) continuation_(memory_->format);
}

}  // namespace quarnel::app
