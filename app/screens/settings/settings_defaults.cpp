// The crawl defaults section: the configuration form page by page, with
// Reset and Apply below the scrolling body.
#include <QHBoxLayout>
#include <QPushButton>

#include "app/i18n/translate.h"
#include "app/screens/config/config_dialog.h"
#include "app/screens/settings/settings_blocks.h"
#include "app/screens/settings/settings_screen.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/tabs/tab_strip.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {

SettingsScreen::KeptSection SettingsScreen::build_defaults_section(const ui::UiPalette& palette) {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("config-box"));
  box->setAttribute(Qt::WA_StyledBackground);
  box->setStyleSheet(QStringLiteral("#config-box { border: 1px solid %1; border-radius: %2px; }")
                         .arg(ui::css(palette.border))
                         .arg(ui::rem_px(palette, 0.375)));
  QVBoxLayout* column = column_layout(box, palette, 0);
  column->setContentsMargins(1, 1, 1, 1);
  std::vector<ui::TabItem> tabs;
  for (std::size_t i = 0; i < kConfigPageCount; ++i) {
    tabs.push_back({translate(config_section_label(i)).str(), {}, {}, {}});
  }
  auto* strip = new ui::TabStrip(QStringLiteral("config-sections"), 13, 40, box);
  strip->set_width_cell(config_tabs_width_);
  strip->on_select = [this](std::size_t i) {
    config_section_tab_ = i;
    render();
  };
  column->addWidget(strip);
  auto* page_box = new QWidget(box);
  QVBoxLayout* page_column = column_layout(page_box, palette, 0);
  const int pad = ui::rem_px(palette, 1);
  page_column->setContentsMargins(pad, pad, pad, pad);
  column->addWidget(page_box);

  auto* bar = new QWidget;
  QHBoxLayout* bar_row = row_layout(bar, palette, 0.5);
  bar_row->setContentsMargins(ui::rem_px(palette, 1.25), ui::rem_px(palette, 0.75), ui::rem_px(palette, 1.25),
                              ui::rem_px(palette, 0.75));
  bar_row->addStretch(1);
  QPushButton* reset = ui::kit_button(QStringLiteral("cfg-reset"), ui::tr_key("config.button.reset"),
                                      ui::ButtonStyle::Outline, palette, bar);
  connect(reset, &QPushButton::clicked, this, [this] { reset_defaults_form(); });
  bar_row->addWidget(reset);
  QPushButton* apply = ui::kit_button(QStringLiteral("cfg-ok"), ui::tr_key("config.button.apply"),
                                      ui::ButtonStyle::Primary, palette, bar);
  connect(apply, &QPushButton::clicked, this, [this] { apply_as_defaults(); });
  bar_row->addWidget(apply);

  KeptSection kept;
  kept.widget = box;
  kept.footer = bar;
  // The form's page is kept by the form; the box shows the current one.
  kept.update = [this, strip, tabs, page_box, page_column](const ui::UiPalette& now) {
    if (!config_dialog_) {
      config_dialog_ = std::make_unique<ConfigDialog>(settings_.default_config);
      config_dialog_->request_render = [this] { render(); };
    }
    const std::size_t page = std::min<std::size_t>(config_section_tab_, kConfigPageCount - 1);
    strip->set_tabs(tabs, page, now);
    QWidget* shown = config_dialog_->render_page(page, now);
    if (shown->parentWidget() != page_box) {
      shown->setParent(page_box);
      page_column->addWidget(shown);
    }
    for (QWidget* other : page_box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      other->setVisible(other == shown);
    }
  };
  return kept;
}

void SettingsScreen::reset_defaults_form() {
  // The old form's pages go with it; the section shows the new form's.
  config_dialog_ = std::make_unique<ConfigDialog>(core::default_crawl_config());
  config_dialog_->request_render = [this] { render(); };
  render();
}

void SettingsScreen::apply_as_defaults() {
  if (!config_dialog_) return;
  core::Result<core::CrawlConfig, ConfigFormError> read = config_dialog_->collect_config();
  if (!read) {
    // The page of the faulty field is shown, with the error on it.
    config_dialog_->set_error(read.error().message);
    config_section_tab_ = read.error().page;
    render();
    return;
  }
  config_dialog_->set_error(std::nullopt);
  // What could not be saved is not applied either: the next crawl starts
  // with the defaults the file holds.
  if (change_settings([&](DesktopSettings& s) { s.default_config = read.value(); })) {
    push_notice(ui::ToastKind::Success, translate("settings.defaults.applied").str());
    if (on_config_applied) on_config_applied(read.value());
  }
  render();
}

}  // namespace quarnel::app::screens
