// The rendering section: the managed browser's state with its download,
// and the system browser used when the managed one is missing.
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>

#include "app/i18n/translate.h"
#include "app/screens/settings/settings_blocks.h"
#include "app/screens/settings/settings_screen.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/progress_bar.h"
#include "app/ui/section_card.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {

// Creates the blocks for all states once, and kept.update then only switches their visibility and
// fills in the changing text. A new browser state needs a block here, a place in the loop that
// adds them to the card, and a visibility line in the update.
SettingsScreen::KeptSection SettingsScreen::build_rendering_section(const ui::UiPalette& palette) {
  auto* section = new QWidget;
  QVBoxLayout* column = column_layout(section, palette, 1);

  // One block per state of the managed browser; the state shows its own.
  SectionHeading managed = section_heading(ui::tr_key("settings.rendering.managed.title"),
                                           ui::tr_key("settings.rendering.managed.hint"), palette, section);
  SectionCard card = section_card(palette, managed.widget);
  // Block for NotInstalled. Its content is fixed, so the update only shows or hides it.
  auto* missing = new QWidget(card.widget);
  {
    QHBoxLayout* row = row_layout(missing, palette, 0.75);
    row->addWidget(ui::tinted_badge(ui::tr_key("settings.rendering.not_installed"), palette.warning, palette, missing));
    QPushButton* download = ui::kit_button(QStringLiteral("chr-dl"), ui::tr_key("settings.rendering.download"),
                                           ui::ButtonStyle::Primary, palette, missing);
    // The download, repeat and retry buttons all lead to the same request, so there is one path
    // for starting an installation.
    connect(download, &QPushButton::clicked, this, [this] { request_browser_install(); });
    row->addWidget(download);
    row->addStretch(1);
  }
  auto* installing = new QWidget(card.widget);
  // Declared outside the braces because kept.update captures these two; the other widgets of the
  // block are not needed after building. The ready, failed and found blocks follow the same
  // pattern.
  QLabel* percent = nullptr;
  QProgressBar* bar = nullptr;
  {
    QVBoxLayout* rows = column_layout(installing, palette, 0.5);
    auto* line = new QWidget(installing);
    QHBoxLayout* line_row = row_layout(line, palette, 0.5);
    line_row->addWidget(text_at(ui::tr_key("settings.rendering.downloading"), 0.875, palette, line), 1);
    percent = text_at(QString(), 0.875, palette, line);
    line_row->addWidget(percent);
    rows->addWidget(line);
    bar = new QProgressBar(installing);
    bar->setObjectName(QStringLiteral("chr-prog"));
    // The range matches a percentage, and the update limits the value to its upper end. The bar
    // draws no text of its own because the percent label above it carries the number.
    bar->setRange(0, 100);
    bar->setTextVisible(false);
    bar->setFixedHeight(8);
    ui::style_progress_bar(bar, palette);
    rows->addWidget(bar);
  }
  auto* ready = new QWidget(card.widget);
  QLabel* version = nullptr;
  QLabel* path = nullptr;
  {
    QVBoxLayout* rows = column_layout(ready, palette, 0.5);
    auto* line = new QWidget(ready);
    QHBoxLayout* line_row = row_layout(line, palette, 0.75);
    line_row->addWidget(ui::tinted_badge(ui::tr_key("settings.rendering.installed"), palette.success, palette, line));
    version = text_at(QString(), 0.875, palette, line);
    line_row->addWidget(version, 1);
    rows->addWidget(line);
    path = text_at(QString(), 0.75, palette, ready, palette.muted_foreground);
    rows->addWidget(path);
    QPushButton* again = ui::kit_button(QStringLiteral("chr-re"), ui::tr_key("settings.rendering.redownload"),
                                        ui::ButtonStyle::Outline, palette, ready);
    connect(again, &QPushButton::clicked, this, [this] { request_browser_install(); });
    rows->addWidget(again, 0, Qt::AlignLeft);
  }
  auto* failed = new QWidget(card.widget);
  QLabel* message = nullptr;
  {
    QHBoxLayout* row = row_layout(failed, palette, 0.75);
    row->addWidget(ui::tinted_badge(ui::tr_key("settings.rendering.failed"), palette.danger, palette, failed));
    message = text_at(QString(), 0.875, palette, failed);
    // The message comes from the failure and can be of any length, so it wraps instead of widening
    // the section.
    message->setWordWrap(true);
    row->addWidget(message, 1);
    // A failed download can be tried again from where it failed.
    QPushButton* retry = ui::kit_button(QStringLiteral("chr-retry"), ui::tr_key("settings.rendering.download"),
                                        ui::ButtonStyle::Primary, palette, failed);
    connect(retry, &QPushButton::clicked, this, [this] { request_browser_install(); });
    row->addWidget(retry, 0, Qt::AlignTop);
  }
  // All four share one card and are added visible; the first update hides those that do not apply.
  for (QWidget* block : {missing, installing, ready, failed}) card.layout->addWidget(block);
  managed.layout->addWidget(card.widget);
  column->addWidget(managed.widget);

  SectionHeading fallback = section_heading(ui::tr_key("settings.rendering.fallback.title"),
                                            ui::tr_key("settings.rendering.fallback.hint"), palette, section);
  SectionCard fallback_card = section_card(palette, fallback.widget);
  // The fallback card works the same way with two blocks, one for no system browser and one for a
  // detected path.
  auto* none = new QWidget(fallback_card.widget);
  {
    QHBoxLayout* row = row_layout(none, palette, 0.5);
    row->addWidget(ui::tinted_badge(ui::tr_key("settings.rendering.none_found"), palette.muted_foreground, palette,
                                    none));
    row->addWidget(text_at(ui::tr_key("settings.rendering.none_detected"), 0.875, palette, none), 1);
  }
  auto* found = new QWidget(fallback_card.widget);
  QLabel* found_path = nullptr;
  {
    QVBoxLayout* rows = column_layout(found, palette, 0.25);
    auto* line = new QWidget(found);
    QHBoxLayout* row = row_layout(line, palette, 0.5);
    row->addWidget(ui::tinted_badge(ui::tr_key("settings.rendering.found"), palette.success, palette, line));
    row->addWidget(text_at(ui::tr_key("settings.rendering.system_chrome"), 0.875, palette, line), 1);
    rows->addWidget(line);
    found_path = text_at(QString(), 0.75, palette, found, palette.muted_foreground);
    rows->addWidget(found_path);
  }
  fallback_card.layout->addWidget(none);
  fallback_card.layout->addWidget(found);
  fallback.layout->addWidget(fallback_card.widget);
  column->addWidget(fallback.widget);

  KeptSection kept;
  kept.widget = section;
  // Runs with the members as they are at the time of the call. The palette argument is unnamed
  // because nothing here recolours; the colours are those given at build time.
  kept.update = [=, this](const ui::UiPalette&) {
    // get_if returns null unless the variant holds that type, so at most one of the three pointers
    // is set. They serve both as visibility flags and as access to the state's data.
    const auto* downloading = std::get_if<browser_status::Installing>(&chromium_status_);
    const auto* installed = std::get_if<browser_status::Ready>(&chromium_status_);
    const auto* broken = std::get_if<browser_status::Failed>(&chromium_status_);
    missing->setVisible(std::holds_alternative<browser_status::NotInstalled>(chromium_status_));
    installing->setVisible(downloading != nullptr);
    ready->setVisible(installed != nullptr);
    failed->setVisible(broken != nullptr);
    if (downloading) {
      percent->setText(QString::number(downloading->percent) + QLatin1Char('%'));
      // QProgressBar ignores a value outside its range, so without the limit a percentage above
      // 100 would leave the bar at its former position. With 104 the bar goes to 100, while the
      // label still reads "104%".
      if (bar->value() != std::min<int>(downloading->percent, 100)) bar->setValue(std::min<int>(downloading->percent, 100));
    }
    if (installed) {
      // Version and path exist only in the Ready state, so they are read behind this check. In
      // other states the labels keep their old text, which is hidden with the block.
      version->setText(ui::tr_key("settings.rendering.version", {arg("version", installed->version)}));
      path->setText(QString::fromStdString(installed->path));
    }
    if (broken) message->setText(QString::fromStdString(broken->message));
    // Depends on chromium_path_ alone, so the system browser is reported whatever state the
    // managed one is in. Exactly one of the two blocks is visible.
    none->setVisible(!chromium_path_);
    found->setVisible(chromium_path_.has_value());
    if (chromium_path_) found_path->setText(QString::fromStdString(*chromium_path_));
  };
  return kept;
}

// Shared by the three buttons above. It does not set chromium_status_ itself; the blocks change
// once that member holds a new state.
void SettingsScreen::request_browser_install() {
  // Starts the download and returns at once; the poll shows its progress.
  backend_->install_chromium();
  render();
}

}  // namespace quarnel::app::screens
