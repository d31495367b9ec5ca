// The tests tab's views drawn from the screen state: the latest-run bar of
// the scenarios view, the scenario detail dock, the missing-information
// list and the run comparison. The scenarios table itself is persistent
// and lives in the screen.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/screens/ai_pages/ai_pages_state.h"
#include "app/ui/ui_palette.h"

namespace quarnel::app::ai_pages {

struct TestsActions {
  std::function<void(std::size_t)> choose_run;
  std::function<void(std::size_t)> choose_from;
  std::function<void(std::size_t)> choose_to;
  std::function<void(std::size_t)> choose_dock_tab;
  std::function<void(const std::string&)> edit;
  std::function<void(const store::Scenario&)> activate;
  std::function<void(const store::Scenario&)> remove;
  std::function<void()> request_render;
};

QWidget* render_run_bar(const AiPagesState& state, const TestsActions& actions, const ui::UiPalette& palette,
                        QWidget* parent = nullptr);
QWidget* render_scenario_dock(const AiPagesState& state, const TestsActions& actions,
                              std::shared_ptr<float> strip_width, const ui::UiPalette& palette,
                              QWidget* parent = nullptr);
QWidget* render_missing_view(const AiPagesState& state, const ui::UiPalette& palette, QWidget* parent = nullptr);
QWidget* render_compare_view(const AiPagesState& state, const TestsActions& actions, const ui::UiPalette& palette,
                             QWidget* parent = nullptr);

}  // namespace quarnel::app::ai_pages
