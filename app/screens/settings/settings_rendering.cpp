// The rendering section: the managed browser's state with its download,
// and the system browser used when the managed one is missing.
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>

#include "app/i18n/translate.h"
#include "app/screens/settings/settings_blocks.h"
#include "app/screens/settings/settings_screen.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/section_card.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {

QWidget* SettingsScreen::render_rendering_section(const ui::UiPalette& palette) {
  auto* section = new QWidget;
  QVBoxLayout* column = column_layout(section, palette, 1);

  SectionHeading managed = section_heading(ui::tr_key("settings.rendering.managed.title"),
                                           ui::tr_key("settings.rendering.managed.hint"), palette, section);
  SectionCard card = section_card(palette, managed.widget);
  auto* block = new QWidget(card.widget);
  if (std::holds_alternative<browser_status::NotInstalled>(chromium_status_)) {
    QHBoxLayout* row = row_layout(block, palette, 0.75);
    row->addWidget(ui::tinted_badge(ui::tr_key("settings.rendering.not_installed"), palette.warning, palette, block));
    QPushButton* download = ui::kit_button(QStringLiteral("chr-dl"), ui::tr_key("settings.rendering.download"),
                                           ui::ButtonStyle::Primary, palette, block);
    connect(download, &QPushButton::clicked, this, [this] { request_browser_install(); });
    row->addWidget(download);
    row->addStretch(1);
  } else if (const auto* downloading = std::get_if<browser_status::Installing>(&chromium_status_)) {
    QVBoxLayout* rows = column_layout(block, palette, 0.5);
    auto* line = new QWidget(block);
    QHBoxLayout* line_row = row_layout(line, palette, 0.5);
    line_row->addWidget(text_at(ui::tr_key("settings.rendering.downloading"), 0.875, palette, line), 1);
    line_row->addWidget(text_at(QString::number(downloading->percent) + QLatin1Char('%'), 0.875, palette, line));
    rows->addWidget(line);
    auto* bar = new QProgressBar(block);
    bar->setObjectName(QStringLiteral("chr-prog"));
    bar->setRange(0, 100);
    bar->setValue(std::min<int>(downloading->percent, 100));
    bar->setTextVisible(false);
    bar->setFixedHeight(8);
    rows->addWidget(bar);
  } else if (const auto* ready = std::get_if<browser_status::Ready>(&chromium_status_)) {
    QVBoxLayout* rows = column_layout(block, palette, 0.5);
    auto* line = new QWidget(block);
    QHBoxLayout* line_row = row_layout(line, palette, 0.75);
    line_row->addWidget(ui::tinted_badge(ui::tr_key("settings.rendering.installed"), palette.success, palette, line));
    line_row->addWidget(text_at(ui::tr_key("settings.rendering.version", {arg("version", ready->version)}), 0.875,
                                palette, line),
                        1);
    rows->addWidget(line);
    rows->addWidget(text_at(QString::fromStdString(ready->path), 0.75, palette, block, palette.muted_foreground));
    QPushButton* again = ui::kit_button(QStringLiteral("chr-re"), ui::tr_key("settings.rendering.redownload"),
                                        ui::ButtonStyle::Outline, palette, block);
    connect(again, &QPushButton::clicked, this, [this] { request_browser_install(); });
    rows->addWidget(again, 0, Qt::AlignLeft);
  } else if (const auto* failed = std::get_if<browser_status::Failed>(&chromium_status_)) {
    QHBoxLayout* row = row_layout(block, palette, 0.75);
    row->addWidget(ui::tinted_badge(ui::tr_key("settings.rendering.failed"), palette.danger, palette, block));
    row->addWidget(text_at(QString::fromStdString(failed->message), 0.875, palette, block), 1);
  }
  card.layout->addWidget(block);
  managed.layout->addWidget(card.widget);
  column->addWidget(managed.widget);

  SectionHeading fallback = section_heading(ui::tr_key("settings.rendering.fallback.title"),
                                            ui::tr_key("settings.rendering.fallback.hint"), palette, section);
  SectionCard fallback_card = section_card(palette, fallback.widget);
  auto* found = new QWidget(fallback_card.widget);
  if (!chromium_path_) {
    QHBoxLayout* row = row_layout(found, palette, 0.5);
    row->addWidget(ui::tinted_badge(ui::tr_key("settings.rendering.none_found"), palette.muted_foreground, palette,
                                    found));
    row->addWidget(text_at(ui::tr_key("settings.rendering.none_detected"), 0.875, palette, found), 1);
  } else {
    QVBoxLayout* rows = column_layout(found, palette, 0.25);
    auto* line = new QWidget(found);
    QHBoxLayout* row = row_layout(line, palette, 0.5);
    row->addWidget(ui::tinted_badge(ui::tr_key("settings.rendering.found"), palette.success, palette, line));
    row->addWidget(text_at(ui::tr_key("settings.rendering.system_chrome"), 0.875, palette, line), 1);
    rows->addWidget(line);
    rows->addWidget(text_at(QString::fromStdString(*chromium_path_), 0.75, palette, found, palette.muted_foreground));
  }
  fallback_card.layout->addWidget(found);
  fallback.layout->addWidget(fallback_card.widget);
  column->addWidget(fallback.widget);
  return section;
}

void SettingsScreen::request_browser_install() {
  // Starts the download and returns at once; the poll shows its progress.
  backend_->install_chromium();
  render();
}

}  // namespace quarnel::app::screens
