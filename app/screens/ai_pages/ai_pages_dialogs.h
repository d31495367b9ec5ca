// The AI pages screen's dialogs: the export of the AI files, the copy from
// another crawl, the scenario editor and the delete confirmation. Each is a
// child of the screen, so it goes when the screen goes; the forms they edit
// belong to the screen and keep what was typed between openings.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "app/backend/stored_crawl_row.h"
#include "app/screens/ai_pages/export_form.h"
#include "app/screens/ai_pages/scenario_form.h"
#include "app/ui/ui_palette.h"

namespace quarnel::app::ai_pages {

struct CopySource {
  std::string reference;  // handed to the backend unchanged
  std::string label;      // id, an em dash, the crawl's address
  friend bool operator==(const CopySource&, const CopySource&) = default;
};
// Every stored crawl but the open one, in the list's order.
std::vector<CopySource> copy_sources(const std::vector<StoredCrawlRow>& crawls);

// "xp-run" runs `run` with the options and the folder, or, when the form
// cannot export as it stands (export_form_refusal), hands `refused` the
// reason and stays open.
QDialog* render_export_dialog(ExportFormValues& form, const std::string& default_folder,
                              std::function<void(const core::CardsExportOptions&, const std::string&)> run,
                              std::function<void(const std::string&)> refused, const ui::UiPalette& palette,
                              QWidget* parent);

QDialog* render_copy_dialog(std::vector<CopySource> sources, std::function<void(const std::string&)> run,
                            const ui::UiPalette& palette, QWidget* parent);

// "sf-save" hands the form's scenario to `save` and closes, in every case.
QDialog* render_scenario_editor_dialog(ScenarioFormValues& form, std::function<void(const store::Scenario&)> save,
                                       const ui::UiPalette& palette, QWidget* parent);

QDialog* render_delete_scenario_dialog(const std::string& name, std::function<void()> confirm,
                                       const ui::UiPalette& palette, QWidget* parent);

}  // namespace quarnel::app::ai_pages
